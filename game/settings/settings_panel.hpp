#pragma once
// Puts the settings into a scene: the settings panel (hidden until opened) with its manager and
// the scene's fonts.
#include "engine/core/world.hpp"

namespace game {

class setting_mngr;

// The settings panel on a canvas of its own over everything, hidden, and its manager, which
// applies the stored settings on its first frame. Needs the UI system and the profile; returns
// the one already there when called again, null (logged) without a UI system.
setting_mngr* install_settings(engine::world& w);

// Shows the settings panel (installing it first when needed).
void open_settings_panel(engine::world& w);

}  // namespace game
