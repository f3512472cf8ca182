#include "game/battle/abilities/state_looks.hpp"

namespace game {

void show_icon(ai_movement& u, bar_icon icon, bool on) {
  if (auto* bar = u.my_healthbar.get()) bar->*icon = on;
}

void show_effect(ai_movement& u, effect_slot fx, bool on) {
  // A unit without an effects holder keeps its states, only unseen.
  if (auto* holder = u.myadded_particle.get()) show_object(holder->*fx, on);
}

void show_object(engine::ref<engine::object>& o, bool on) {
  if (auto* p = o.get()) p->set_active(on);
}

void report_state(ai_movement& u, const char* state, const char* phase) {
  u.owner_world().events().emit(
      "state", {{"unit", u.unit_id}, {"state", state}, {"phase", phase}, {"handled", true}});
}

}  // namespace game
