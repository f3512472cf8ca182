#pragma once
// The battle's sound, one part of the battle scene: the music player and the effect sounds.
#include "engine/core/world.hpp"

namespace game {

class setting_mngr;
class soundmngr;
class timemanager;
class ui_game;

// The music player with the battlefield's tracks (the HUD's `music`), the warning and the
// jingles, and the effect sounds, loaded from content/sound when the mixer is there. Plays the
// level's track and the jingles through the HUD's hooks and the warning through the timer's;
// the settings' sound switch mutes its music. `settings` may be null.
soundmngr& install_battle_sound(engine::world& w, ui_game& hud, timemanager& timer, setting_mngr* settings);

}  // namespace game
