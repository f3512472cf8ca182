#pragma once
// An entry of the director's template lists: the kind's label, enemy key and picture, and the
// prefab that builds a unit of it.
#include "engine/core/world.hpp"
#include "game/data/content.hpp"
#include "game/data/level_design.hpp"

namespace game {

struct enemy_template {
  strct_enemy entry;
  enemy_flags flags;  // what the spawners' exclusions look at before building a unit
  engine::prefab unit;
  std::vector<enemy_equipment> equipment;  // the field items a unit of this kind carries
};

}  // namespace game
