// The unit's own repeating abilities (hiding, shield, stop-and-go) and what the field items do
// to it (the electric boost, the night reveal).
#include "engine/nav/nav_agent.hpp"
#include "game/battle/abilities/ability_tunables.hpp"
#include "game/battle/abilities/state_looks.hpp"

namespace game {

namespace {

using unit_ref = engine::ref<ai_movement>;

// Switches the health bar and the model together; either may be missing.
void show_unit(ai_movement& u, bool on) {
  if (auto* bar = u.my_healthbar.get()) show_object(bar->base_healthbar, on);
  show_object(u.model_base, on);
}

// Counts remain_hide_time down by one per tick. hide_action may rewrite that field meanwhile, so
// the loop reads it afresh each round. The unit may also be gone after any wait, so u must be
// fetched from the handle again after every co_await before it is used.
engine::task hide_cycle(unit_ref h) {
  ai_movement* u = h.get();
  u->remain_hide_time = ability_tune::hide_time;
  show_effect(*u, &added_partilce_mngr::particle_hide, true);
  // The model stays in view for this first tick, under the hide effect.
  co_await engine::seconds{ability_tune::tick};
  if (!(u = h.get())) co_return;
  show_unit(*u, false);
  while ((u = h.get()) && u->remain_hide_time > 0 && u->health > 0) {
    u->remain_hide_time -= 1;
    co_await engine::seconds{ability_tune::tick};
    if ((u = h.get())) show_effect(*u, &added_partilce_mngr::particle_hide, false);
  }
  if (!(u = h.get())) co_return;
  // Needed when the loop never ran, for example if the unit died during the first tick. On death
  // is_hided stays set, so a later hide_action only writes the time.
  show_effect(*u, &added_partilce_mngr::particle_hide, false);
  // A destroyed unit stays hidden: its wreck is what shows.
  if (u->health <= 0) co_return;
  u->is_hided = false;
  show_unit(*u, true);
  report_state(*u, "hide", "end");
}

// Same countdown as hiding, but death also ends it through the normal path: the flag is cleared
// and the end reported.
engine::task shield_up(unit_ref h) {
  ai_movement* u = h.get();
  u->remain_shield_time = ability_tune::shield_time;
  show_effect(*u, &added_partilce_mngr::particle_shield, true);
  while ((u = h.get()) && u->remain_shield_time > 0 && u->health > 0) {
    u->remain_shield_time -= 1;
    co_await engine::seconds{ability_tune::tick};
  }
  if (!(u = h.get())) co_return;
  show_effect(*u, &added_partilce_mngr::particle_shield, false);
  u->is_activeshield = false;
  report_state(*u, "shield", "end");
}

// One random draw picks driving or standing still for this step. The params are only edited here
// and handed over by apply_params at the end, so further changes to them belong before that call.
void jeep_choice(ai_movement& u, engine::nav_agent& a) {
  a.params.auto_braking = false;
  const bool go = u.owner_world().random().range(0, 2) == 1;
  if (go) {
    a.set_stopped(false);
    if (auto* t = u.target.get()) a.set_destination(t->position());
    a.params.acceleration = ability_tune::jeep_go_acceleration;
    a.params.speed = u.first_speed;
  } else {
    a.set_stopped(true);
    a.params.acceleration = ability_tune::jeep_stop_acceleration;
    a.params.speed = 0;
  }
  a.apply_params();
}

engine::task jeep_step(unit_ref h) {
  ai_movement* u = h.get();
  if (u->health <= 0) co_return;
  // Raised until the step ends; jeep_func drops its calls meanwhile, so two steps never overlap.
  u->is_jeep_activated = true;
  if (auto* a = u->agent.get()) jeep_choice(*u, *a);
  co_await engine::seconds{ability_tune::jeep_step};
  if ((u = h.get())) u->is_jeep_activated = false;
}

engine::task hide_after_reveal(unit_ref h) {
  co_await engine::seconds{ability_tune::reveal_time};
  if (auto* u = h.get()) show_unit(*u, false);
}

}  // namespace

// A call while hidden sets the remaining time, it does not add to it: whether 1 or 10 is left, it
// becomes hide_refresh. The flag is raised before the task starts, so a second call cannot start a
// second cycle.
void ai_movement::hide_action() {
  if (is_hided) {
    remain_hide_time = ability_tune::hide_refresh;
    return;
  }
  is_hided = true;
  report_state(*this, "hide", "start");
  start_task(hide_cycle(handle<ai_movement>()), "hide");
}

void ai_movement::shield_action() {
  if (is_activeshield) {
    remain_shield_time = ability_tune::shield_refresh;
    return;
  }
  is_activeshield = true;
  report_state(*this, "shield", "start");
  start_task(shield_up(handle<ai_movement>()), "shield");
}

void ai_movement::jeep_func() {
  if (is_jeep_activated) return;
  start_task(jeep_step(handle<ai_movement>()), "jeep");
}

// Multiplies the current speed, so a second call would boost the boosted value; zap checks
// teslaspeedchanged first to prevent that. No task is started here to end the boost.
void ai_movement::tesla_action() {
  teslaspeedchanged = true;
  if (auto* a = agent.get()) a->set_speed(a->speed() * ability_tune::tesla_boost);
  show_icon(*this, &health_bar_mngr::img_speedup, true);
  show_effect(*this, &added_partilce_mngr::particle_electric, true);
  report_state(*this, "tesla", "start");
}

void ai_movement::show_by_monavar() {
  show_unit(*this, true);
  report_state(*this, "reveal", "start");
  // Each reveal hides the unit again 5 s after its own start.
  start_task(hide_after_reveal(handle<ai_movement>()), "reveal");
}

}  // namespace game
