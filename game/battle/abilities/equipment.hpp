#pragma once
// The field items a unit carries, built onto the unit from its kind's equipment list.
#include <vector>

#include "game/data/content.hpp"

namespace game {

class ai_movement;

// Adds one item object per entry on top of `u`, each with its trigger volume (the entry's
// range), its model and its range ring. An entry of an unknown type is skipped with a log line.
void equip_unit(ai_movement& u, const std::vector<enemy_equipment>& items);

}  // namespace game
