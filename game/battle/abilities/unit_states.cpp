// The timed states others inflict on a unit: burning, freezing, slowing and healing. Each entry
// starts its task when the state is off, and only sets the remaining time when it is on.
#include <algorithm>

#include "engine/render/render_system.hpp"
#include "game/battle/abilities/ability_tunables.hpp"
#include "game/battle/abilities/state_looks.hpp"
#include "game/battle/level/battle_tunables.hpp"

namespace game {

namespace {

using unit_ref = engine::ref<ai_movement>;

// The key is taken by value because the task outlives the call that started it; a reference could
// dangle after the first wait.
engine::task burn(unit_ref h, float damage, std::string key) {
  ai_movement* u = h.get();
  show_icon(*u, &health_bar_mngr::img_fire, true);
  show_effect(*u, &added_partilce_mngr::particle_fire, true);
  u->remain_fire_time = ability_tune::fire_time;
  // Damage comes before the wait, so the first hit is immediate. A remaining time of 3 gives hits
  // at ticks 0, 1 and 2, and the state ends at tick 3.
  while ((u = h.get()) && u->remain_fire_time > 0 && u->health > 0) {
    u->remain_fire_time -= 1;
    // Kills by burning are booked to the missile that laid the fire.
    u->take_damage(damage, key);
    co_await engine::seconds{ability_tune::tick};
  }
  if (!(u = h.get())) co_return;
  show_effect(*u, &added_partilce_mngr::particle_fire, false);
  show_icon(*u, &health_bar_mngr::img_fire, false);
  u->is_fireing = false;
  report_state(*u, "fire", "end");
}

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

// Swaps every slot for the black material and returns the former lists, one per renderer in
// model_renderers order. The slot count is kept: a renderer with three materials gets three black
// ones.
std::vector<std::vector<engine::material>> blacken(ai_movement& u) {
  std::vector<std::vector<engine::material>> saved;
  auto* holder = u.myadded_particle.get();
  // Without the holder's black material the unit freezes unseen.
  if (!holder) return saved;
  for (engine::mesh_renderer* r : model_renderers(u)) {
    saved.push_back(r->materials);
    r->materials.assign(r->materials.size(), holder->material_black);
  }
  return saved;
}

// Pairs lists with renderers by position alone, so the model's renderers must still be in the
// order blacken saw. An empty list, as left by a missing holder, changes nothing. The lists are
// moved out, so this works once per freeze.
void give_back(ai_movement& u, std::vector<std::vector<engine::material>>& saved) {
  size_t k = 0;
  for (engine::mesh_renderer* r : model_renderers(u))
    if (k < saved.size()) r->materials = std::move(saved[k++]);
}

engine::task freeze(unit_ref h) {
  ai_movement* u = h.get();
  u->set_speed();
  show_icon(*u, &health_bar_mngr::img_electric, true);
  u->remain_freez_time = ability_tune::freez_time;
  auto saved = blacken(*u);
  // Death does not end the freeze: the wreck keeps its time.
  while ((u = h.get()) && u->remain_freez_time > 0) {
    u->remain_freez_time -= 1;
    co_await engine::seconds{ability_tune::tick};
  }
  if (!(u = h.get())) co_return;
  give_back(*u, saved);
  // Cleared before set_speed below, so the speed is worked out with the freeze already off.
  u->is_freezing = false;
  show_icon(*u, &health_bar_mngr::img_electric, false);
  u->set_speed();
  report_state(*u, "freez", "end");
}

// Runs like freeze, with set_speed called once under the flag and once after it is cleared, but
// here death ends the countdown.
engine::task slow_down(unit_ref h) {
  ai_movement* u = h.get();
  u->set_speed();
  show_icon(*u, &health_bar_mngr::img_slow, true);
  show_effect(*u, &added_partilce_mngr::particle_slow, true);
  u->remain_slow_time = ability_tune::slow_time;
  while ((u = h.get()) && u->remain_slow_time > 0 && u->health > 0) {
    u->remain_slow_time -= 1;
    co_await engine::seconds{ability_tune::tick};
  }
  if (!(u = h.get())) co_return;
  show_effect(*u, &added_partilce_mngr::particle_slow, false);
  u->is_slow = false;
  show_icon(*u, &health_bar_mngr::img_slow, false);
  u->set_speed();
  report_state(*u, "slow", "end");
}

// Health is capped at the maximum: 95 of 100 healed by 10 becomes 100. The normal material returns
// only if the damaged look is on and health has climbed back to damaged_share of the maximum.
void heal_tick(ai_movement& u, float amount) {
  if (u.health < u.maxhealth) u.health = std::min(u.health + amount, u.maxhealth);
  u.set_size_percent_healthbar();
  if (u.damage_mat_activated && u.health >= u.maxhealth * tune::damaged_share) u.restore_material();
  u.set_speed();
}

// The amount is fixed when the task starts and applied once per tick, the first time before any
// wait.
engine::task heal_up(unit_ref h, float amount) {
  ai_movement* u = h.get();
  show_icon(*u, &health_bar_mngr::img_repair, true);
  show_effect(*u, &added_partilce_mngr::particle_heal, true);
  u->remain_heal_time = ability_tune::heal_time;
  while ((u = h.get()) && u->remain_heal_time > 0 && u->health > 0) {
    u->remain_heal_time -= 1;
    heal_tick(*u, amount);
    co_await engine::seconds{ability_tune::tick};
  }
  if (!(u = h.get())) co_return;
  show_effect(*u, &added_partilce_mngr::particle_heal, false);
  u->is_heal = false;
  show_icon(*u, &health_bar_mngr::img_repair, false);
  report_state(*u, "heal", "end");
}

}  // namespace

// While the unit burns, a new fire resets the time and its damage and key are ignored: a fire of
// 10 per tick hit by one of 25 goes on at 10, booked to the first key.
void ai_movement::fire_action(float damage, const std::string& key_item) {
  if (is_fireing) {
    remain_fire_time = ability_tune::fire_refresh;
    return;
  }
  is_fireing = true;
  report_state(*this, "fire", "start");
  start_task(burn(handle<ai_movement>(), damage, key_item), "fire");
}

// The flag is raised before the task starts, so set_speed inside freeze runs with it on, and a
// call during the freeze only rewrites the time.
void ai_movement::freez() {
  if (is_freezing) {
    remain_freez_time = ability_tune::freez_refresh;
    return;
  }
  is_freezing = true;
  report_state(*this, "freez", "start");
  start_task(freeze(handle<ai_movement>()), "freez");
}

// Repeated calls do not pile up: each sets the time to slow_refresh, and the countdown goes on
// from there.
void ai_movement::slow() {
  if (is_slow) {
    remain_slow_time = ability_tune::slow_refresh;
    return;
  }
  is_slow = true;
  report_state(*this, "slow", "start");
  start_task(slow_down(handle<ai_movement>()), "slow");
}

void ai_movement::heal(float amount) {
  // Self-repair shares the flag: while it repairs, a healer only keeps the time topped up.
  if (is_heal) {
    remain_heal_time = ability_tune::heal_refresh;
    return;
  }
  // From here until heal_up clears the flag, further calls leave this amount as it is, even if
  // another healer offers more.
  is_heal = true;
  report_state(*this, "heal", "start");
  start_task(heal_up(handle<ai_movement>(), amount), "heal");
}

}  // namespace game
