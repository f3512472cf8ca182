#pragma once
// Puts the settings and the sound into a scene: the settings panel (hidden until opened) with
// its manager, the scene's fonts, and in the battle the music player and the effect sounds.
#include "engine/core/world.hpp"

namespace game {

class setting_mngr;
class soundmngr;
class ui_game;

// The settings panel on a canvas of its own over everything, hidden, and its manager, which
// applies the stored settings on its first frame. Needs the UI system and the profile; returns
// the one already there when called again, null (logged) without a UI system.
setting_mngr* install_settings(engine::world& w);

// Shows the settings panel (installing it first when needed).
void open_settings_panel(engine::world& w);

// The battle's music player and effect sounds, loaded from content/sound, pointed at the HUD
// holder "ui_game" and hooked into the match timer's 30-second warning. Also installs the
// settings (the pause panel opens them). The HUD's own hooks are wired by wire_hud_sound.
soundmngr* install_battle_sound(engine::world& w);

// Points the full HUD's music and jingle hooks at the sound manager.
void wire_hud_sound(ui_game& hud, soundmngr& snd);

}  // namespace game
