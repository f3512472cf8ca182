#pragma once
// The parts a missile template is made of: the kind's model and trail, and the effects and
// warhead objects its blast leaves (explosion, splash, crater, sub-munition, mine, fire).
#include "engine/core/world.hpp"
#include "engine/render/render_scene.hpp"
#include "game/data/missile_data.hpp"

namespace game {

class shelikmissile;

struct missile_look {
  engine::mesh_handle mesh;
  std::vector<engine::material> materials;
  float length = 1.f;
  bool torpedo = false;
};

struct effect_prefabs {
  engine::prefab explosion, splash, crater, submunition, mine, fire;
};

missile_look make_missile_look(engine::world& w, const strct_missile_details& r);
effect_prefabs make_effect_prefabs(engine::world& w, const strct_missile_details& r, int layer);
// The model, the smoke trail and the torpedo's contact volume under a missile's root.
void add_missile_body(engine::object& root, const missile_look& look, shelikmissile& s);
// The launcher's marker: a ring on the ground; an air strike's carries its bomb points.
engine::prefab make_marker_prefab(engine::world& w, const strct_missile_details& r);

}  // namespace game
