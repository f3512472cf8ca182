#pragma once
// Puts the battle's sound into a battle scene with the full HUD.
#include "engine/core/world.hpp"

namespace game {

class soundmngr;
class ui_game;

// The battle's music player and effect sounds, loaded from content/sound, pointed at the HUD
// holder "ui_game" and hooked into the match timer's 30-second warning. Also installs the
// settings (the pause panel opens them). The HUD's own hooks are wired by wire_hud_sound.
soundmngr* install_battle_sound(engine::world& w);

// Points the full HUD's music and jingle hooks at the sound manager.
void wire_hud_sound(ui_game& hud, soundmngr& snd);

}  // namespace game
