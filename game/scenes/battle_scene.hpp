#pragma once
// The battle scene (build index 2): the battlefield, the director with the unit templates, the
// border, the timer and the HUD's battle-facing part, wired together. The level played is the
// profile's "myselectedlvl" among the cached level designs.
#include "engine/core/world.hpp"

namespace game {

void build_battle_scene(engine::world& w);

}  // namespace game
