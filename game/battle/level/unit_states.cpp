// The states others inflict on a unit or it takes on itself: the timed ones (burning, freezing,
// slowing, healing, hiding, the shield), one table of rules over one way of running, and what
// the field items do to it (the electric boost, the night reveal).
#include "game/battle/level/unit_states.hpp"

#include <algorithm>

#include "engine/nav/nav_agent.hpp"
#include "engine/render/render_system.hpp"
#include "game/battle/field/effect_presets.hpp"
#include "game/battle/level/battle_tunables.hpp"

namespace game {

void show_icon(ai_movement& u, bar_icon icon, bool on) {
  if (auto* bar = u.my_healthbar.get()) bar->*icon = on;
}

void show_effect(ai_movement& u, effect_slot fx, bool on) {
  if (auto* holder = u.myadded_particle.get()) show_object(holder->*fx, on);
}

void show_object(engine::ref<engine::object>& o, bool on) {
  if (auto* p = o.get()) p->set_active(on);
}

void report_state(ai_movement& u, const char* state, const char* phase) {
  u.owner_world().events().emit(
      "state", {{"unit", u.unit_id}, {"state", state}, {"phase", phase}, {"handled", true}});
}

namespace {

using unit_ref = engine::ref<ai_movement>;
using saved_look = std::vector<std::vector<engine::material>>;

// What one run of a state carries from its start to its end.
struct state_run {
  float amount = 0;  // burning: the damage of each tick; healing: the health of each tick
  std::string key;   // burning: the missile its kills are booked to
  saved_look look;   // freezing: the materials the black replaced
};

// One timed state. An entry while it is off raises its flag, reports its start and starts its
// task; an entry while it is on only sets its time back to `refresh`. The task puts on the
// state's icon and effect, counts its time down a tick at a time while the unit lives, then
// takes them off, lowers the flag and reports the end. What sets one state apart from another
// is its rules below.
struct timed_state {
  const char* name;  // in the event log, and the task's name
  bool ai_movement::*on;
  float ai_movement::*remain;  // in ticks
  float length, refresh;
  bar_icon icon = nullptr;
  effect_slot effect = nullptr;
  bool outlasts_death = false;  // the count goes on after the unit dies
  bool lead_in = false;         // the effect shows for a tick before the state takes hold
  bool effect_flashes = false;  // the effect goes off after the first tick
  bool kept_by_wreck = false;   // a destroyed unit keeps the state: no end
  void (*take_hold)(ai_movement&, state_run&) = nullptr;  // once the looks are on
  void (*each_tick)(ai_movement&, state_run&) = nullptr;  // before each tick's wait
  void (*let_go)(ai_movement&, state_run&) = nullptr;     // once the flag is down
};

// The renderers of the frozen look: the model itself and its direct children, in order.
std::vector<engine::mesh_renderer*> model_renderers(ai_movement& u) {
  std::vector<engine::mesh_renderer*> out;
  engine::object* base = u.model_base.get();
  if (!base) return out;
  if (auto* r = base->get<engine::mesh_renderer>()) out.push_back(r);
  for (engine::object* c : base->children())
    if (auto* r = c->get<engine::mesh_renderer>()) out.push_back(r);
  return out;
}

saved_look blacken(ai_movement& u) {
  saved_look saved;
  auto* holder = u.myadded_particle.get();
  // Without the effects holder the unit freezes unseen. The black is the field's, whatever
  // else a holder was given: a frozen unit must read black, not tinted.
  if (!holder) return saved;
  const engine::material black = frozen_black();
  for (engine::mesh_renderer* r : model_renderers(u)) {
    saved.push_back(r->materials);
    r->materials.assign(r->materials.size(), black);
  }
  return saved;
}

void give_back(ai_movement& u, saved_look& saved) {
  size_t k = 0;
  for (engine::mesh_renderer* r : model_renderers(u))
    if (k < saved.size()) r->materials = std::move(saved[k++]);
}

void show_unit(ai_movement& u, bool on) {
  if (auto* bar = u.my_healthbar.get()) show_object(bar->base_healthbar, on);
  show_object(u.model_base, on);
}

void burn_tick(ai_movement& u, state_run& run) { u.take_damage(run.amount, run.key); }

void heal_tick(ai_movement& u, state_run& run) {
  if (u.health < u.maxhealth) u.health = std::min(u.health + run.amount, u.maxhealth);
  u.set_size_percent_healthbar();
  if (u.damage_mat_activated && u.health >= u.maxhealth * tune::damaged_share) u.restore_material();
  u.set_speed();
}

void set_speed(ai_movement& u, state_run&) { u.set_speed(); }

void freeze_hold(ai_movement& u, state_run& run) {
  u.set_speed();
  run.look = blacken(u);
}

void freeze_go(ai_movement& u, state_run& run) {
  give_back(u, run.look);
  u.set_speed();
}

void hide_hold(ai_movement& u, state_run&) { show_unit(u, false); }
void hide_go(ai_movement& u, state_run&) { show_unit(u, true); }

enum state_index { burning, freezing, slowing, healing, hiding, shielding };

constexpr timed_state timed_states[] = {
    // Kills by burning are booked to the missile that laid the fire.
    {.name = "fire", .on = &ai_movement::is_fireing, .remain = &ai_movement::remain_fire_time,
     .length = tune::fire_time, .refresh = tune::fire_refresh, .icon = &health_bar_mngr::img_fire,
     .effect = &added_partilce_mngr::particle_fire, .each_tick = burn_tick},
    // The frozen look blackens the model; the wreck of a unit that dies frozen keeps the time.
    {.name = "freez", .on = &ai_movement::is_freezing, .remain = &ai_movement::remain_freez_time,
     .length = tune::freez_time, .refresh = tune::freez_refresh, .icon = &health_bar_mngr::img_electric,
     .outlasts_death = true, .take_hold = freeze_hold, .let_go = freeze_go},
    {.name = "slow", .on = &ai_movement::is_slow, .remain = &ai_movement::remain_slow_time,
     .length = tune::slow_time, .refresh = tune::slow_refresh, .icon = &health_bar_mngr::img_slow,
     .effect = &added_partilce_mngr::particle_slow, .take_hold = set_speed, .let_go = set_speed},
    {.name = "heal", .on = &ai_movement::is_heal, .remain = &ai_movement::remain_heal_time,
     .length = tune::heal_time, .refresh = tune::heal_refresh, .icon = &health_bar_mngr::img_repair,
     .effect = &added_partilce_mngr::particle_heal, .each_tick = heal_tick},
    // A puff, then the unit is gone from sight; a destroyed unit stays hidden: its wreck is what
    // shows.
    {.name = "hide", .on = &ai_movement::is_hided, .remain = &ai_movement::remain_hide_time,
     .length = tune::hide_time, .refresh = tune::hide_refresh, .effect = &added_partilce_mngr::particle_hide,
     .lead_in = true, .effect_flashes = true, .kept_by_wreck = true, .take_hold = hide_hold, .let_go = hide_go},
    {.name = "shield", .on = &ai_movement::is_activeshield, .remain = &ai_movement::remain_shield_time,
     .length = tune::shield_time, .refresh = tune::shield_refresh, .effect = &added_partilce_mngr::particle_shield},
};

engine::task run_state(unit_ref h, const timed_state* s, state_run run) {
  ai_movement* u = h.get();
  u->*s->remain = s->length;
  if (s->icon) show_icon(*u, s->icon, true);
  if (s->effect) show_effect(*u, s->effect, true);
  if (s->lead_in) {
    co_await engine::seconds{tune::state_tick};
    if (!(u = h.get())) co_return;
  }
  if (s->take_hold) s->take_hold(*u, run);
  while ((u = h.get()) && u->*s->remain > 0 && (s->outlasts_death || u->health > 0)) {
    u->*s->remain -= 1;
    if (s->each_tick) s->each_tick(*u, run);
    co_await engine::seconds{tune::state_tick};
    if (s->effect_flashes && (u = h.get())) show_effect(*u, s->effect, false);
  }
  if (!(u = h.get())) co_return;
  if (s->effect) show_effect(*u, s->effect, false);
  if (s->icon) show_icon(*u, s->icon, false);
  if (s->kept_by_wreck && u->health <= 0) co_return;
  u->*s->on = false;
  if (s->let_go) s->let_go(*u, run);
  report_state(*u, s->name, "end");
}

void enter(ai_movement& u, state_index i, state_run run = {}) {
  const timed_state& s = timed_states[i];
  if (u.*s.on) {
    u.*s.remain = s.refresh;
    return;
  }
  u.*s.on = true;
  report_state(u, s.name, "start");
  u.start_task(run_state(u.handle<ai_movement>(), &s, std::move(run)), s.name);
}

engine::task hide_after_reveal(unit_ref h) {
  co_await engine::seconds{tune::reveal_time};
  if (auto* u = h.get()) {
    show_unit(*u, false);
    report_state(*u, "reveal", "end");
  }
}

}  // namespace

void ai_movement::fire_action(float damage, const std::string& key_item) {
  enter(*this, burning, {.amount = damage, .key = key_item});
}

void ai_movement::freez() { enter(*this, freezing); }

void ai_movement::slow() { enter(*this, slowing); }

// Self-repair shares the flag: while it repairs, a healer only keeps the time topped up.
void ai_movement::heal(float amount) { enter(*this, healing, {.amount = amount}); }

void ai_movement::hide_action() { enter(*this, hiding); }

void ai_movement::shield_action() { enter(*this, shielding); }

void ai_movement::tesla_action() {
  teslaspeedchanged = true;
  if (auto* a = agent.get()) a->set_speed(a->speed() * tune::tesla_boost);
  show_icon(*this, &health_bar_mngr::img_speedup, true);
  show_effect(*this, &added_partilce_mngr::particle_electric, true);
  report_state(*this, "tesla", "start");
}

void ai_movement::show_by_monavar() {
  show_unit(*this, true);
  report_state(*this, "reveal", "start");
  // Each reveal hides the unit again a fixed time after its own start.
  start_task(hide_after_reveal(handle<ai_movement>()), "reveal");
}

}  // namespace game
