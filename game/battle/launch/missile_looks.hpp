#pragma once
// The parts a missile template is made of besides the kind's model (game/looks): its trail and
// contact volume, and the effects and warhead objects its blast leaves (explosion, splash,
// crater, sub-munition, mine, fire).
#include "engine/core/world.hpp"
#include "engine/render/render_scene.hpp"
#include "game/data/missile_data.hpp"
#include "game/looks/missile_look.hpp"

namespace game {

class shelikmissile;

struct effect_prefabs {
  engine::prefab explosion, splash, crater, submunition, mine, fire;
};

effect_prefabs make_effect_prefabs(engine::world& w, const strct_missile_details& r, int layer);
// The model, the smoke trail and the torpedo's contact volume under a missile's root.
void add_missile_body(engine::object& root, const missile_look& look, shelikmissile& s);
// The launcher's marker: a ring on the ground; an air strike's carries its bomb points.
engine::prefab make_marker_prefab(engine::world& w, const strct_missile_details& r);

}  // namespace game
