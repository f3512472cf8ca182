#pragma once
// What a unit's states show and report: the state's icon on the health bar, its effect object on
// the unit's effects holder, and its start and end in the event log. A unit without a bar or an
// effects holder keeps its states, only unseen.
#include "engine/core/world.hpp"
#include "game/battle/field/added_partilce_mngr.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/level/health_bar_mngr.hpp"

namespace game {

using bar_icon = bool health_bar_mngr::*;
using effect_slot = engine::ref<engine::object> added_partilce_mngr::*;

void show_icon(ai_movement& u, bar_icon icon, bool on);
void show_effect(ai_movement& u, effect_slot fx, bool on);
void show_object(engine::ref<engine::object>& o, bool on);
// A `state` line: phase "start" or "end".
void report_state(ai_movement& u, const char* state, const char* phase);

}  // namespace game
