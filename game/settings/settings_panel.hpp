#pragma once
// Puts the settings into a scene: the settings panel (hidden until opened) with its manager and
// the scene's fonts.
#include "engine/core/world.hpp"

namespace game {

class setting_mngr;

// The settings panel on a canvas of its own over everything, hidden, its manager, which
// applies the stored settings on its first frame, and the `font_handler` its labels and the
// scene's other labels read. Once per scene. Needs the UI system and the profile: null (logged)
// without them. The panel opens with the manager's `open_panel_setting`.
setting_mngr* install_settings(engine::world& w);

}  // namespace game
