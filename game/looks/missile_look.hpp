#pragma once
// What a missile kind looks like: its generated model, painted in the kind's colour and sized to
// its length. The battle's flying missiles and the menu shop's showcase draw the same model, so
// a kind looks the same wherever the player meets it.
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/world.hpp"
#include "engine/render/render_scene.hpp"
#include "game/data/missile_data.hpp"

namespace game {

struct missile_look {
  engine::mesh_handle mesh;
  std::vector<engine::material> materials;
  float length = 1.f;
  bool torpedo = false;
};

// The kind's colour ("#rrggbb" in its model hint); grey for anything else.
glm::vec4 missile_colour(const strct_missile_details& r);

missile_look make_missile_look(engine::world& w, const strct_missile_details& r);

// A child "model" of `parent` drawing `look`, nose along the parent's +Z, scaled to the length.
engine::object& add_missile_model(engine::object& parent, const missile_look& look);

}  // namespace game
