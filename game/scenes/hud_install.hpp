#pragma once
// The battle scene with the full HUD: the battle scene as the battle spine builds it (whose
// HUD holder and start component play a level by themselves), with the holder replaced by
// `ui_game`, which runs the start itself: the missile choice, the hint, then the match.
#include "engine/core/world.hpp"

namespace game {

class ui_game;

// Replaces the HUD holder of a battle scene just built in `w` (before its first frame) by a
// `ui_game`, and points the director, the border and the timer at it. Null, with a log line,
// when the scene has no HUD holder.
ui_game* replace_battle_hud(engine::world& w);

// build_battle_scene, then replace_battle_hud: the builder of scene 2 in the program.
void build_battle_scene_with_hud(engine::world& w);

}  // namespace game
