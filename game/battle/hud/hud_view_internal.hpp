/*
 * Declares the builders that together fill one hud_view. Those with buttons take their callbacks
 * from hud_actions, so the actions are set before building starts.
 */
#pragma once
// The view's parts, each building its panels into the view.
#include "engine/ui/ui_system.hpp"
#include "game/battle/hud/hud_view.hpp"

namespace game::hud {

void build_match_bar(engine::object& canvas, hud_view& v, const hud_actions& a);
void build_choice_panel(engine::object& canvas, hud_view& v, const hud_actions& a);
void build_new_enemy_panel(engine::object& canvas, hud_view& v, const hud_actions& a);
void build_hint_panel(engine::object& canvas, hud_view& v, const hud_actions& a);
void build_pause_panel(engine::object& canvas, hud_view& v, const hud_actions& a);
void build_end_panels(engine::object& canvas, hud_view& v, const hud_actions& a);
// Takes no actions, as the loading screen has no buttons.
void build_loading(engine::object& canvas, hud_view& v);

}  // namespace game::hud
