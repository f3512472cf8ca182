#pragma once
// The battle scene as the program plays it: the settings first (so that a first run's defaults
// are written before the level reads them), the battle with or without the full HUD, then the
// camera rig and ambience, and with the HUD the music and effect sounds.
#include "engine/core/world.hpp"

namespace game {

void build_battle_scene_full(engine::world& w, bool with_hud = true);

}  // namespace game
