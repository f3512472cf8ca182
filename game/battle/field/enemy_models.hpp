#pragma once
// Stylised low-poly models of the enemy kinds, composed from primitives by vehicle type and
// fitted to the kind's size. Like the engine's models they face -Z, stand on y = 0 and use the
// material slots paint, dark metal and glass.
#include <string_view>

#include <glm/glm.hpp>

#include "engine/render/mesh_data.hpp"
#include "engine/render/render_scene.hpp"
#include "game/data/content.hpp"

namespace game {

// The model of a vehicle type ("tank", "jeep", "submarine", ...), scaled to width, height and
// length. An unknown type gets a plain box of that size.
engine::mesh_data make_enemy_model(const enemy_model_hint& hint);

// "#rrggbb" to a colour; grey for anything else.
glm::vec4 parse_colour(std::string_view text);

// The three materials of a model: paint in the kind's colour, dark metal, glass.
std::vector<engine::material> enemy_materials(glm::vec4 paint);
// The burnt look of the same model.
std::vector<engine::material> burnt_materials();

}  // namespace game
