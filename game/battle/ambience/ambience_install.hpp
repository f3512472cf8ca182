#pragma once
// Puts the battle camera rig and the ambience into a battle scene just built.
#include "engine/core/world.hpp"

namespace game {

// Hangs the battle camera under a look-around rig (`drag_cam`) that takes the drags begun over
// no UI element; puts `weather_ctrl` on the snow and the rain; a flickering lamp at the launch
// point; the frame-rate readout; and applies the post-processing setting to the camera once
// the scene starts. Safe to call once per battle scene; logs and does the rest when a part
// of the scene is missing.
void install_battle_ambience(engine::world& w);

}  // namespace game
