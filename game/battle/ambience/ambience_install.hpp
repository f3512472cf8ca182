#pragma once
// The battle camera rig and the ambience, one part of the battle scene.
#include "engine/core/world.hpp"

namespace game {

class battle_hud;
struct battlefield_objects;

// Hangs the battle camera under a look-around rig (`drag_cam`) that takes the drags begun over
// no UI element; puts `weather_ctrl` on the snow and the rain; a flickering lamp at the launch
// point; the frame-rate readout; and applies the post-processing setting to the HUD's camera
// on the scene's first frame. Once per battle scene; logs and does the rest when the field has
// no camera.
void install_battle_ambience(engine::world& w, const battlefield_objects& field, engine::ref<battle_hud> hud);

}  // namespace game
