/*
 * Replaces a living unit, either by a ring of copies of its own kind or by one unit of another
 * kind. Both replacements do every check that can fail first, then mark the old unit gone, place
 * and initialise the new units through the manager, report each as a "spawn" event and destroy the
 * old object last. Two coroutine tasks trigger them after a wait. The tasks hold the unit by
 * handle and look it up again after each wait, since it may have died or been removed meanwhile.
 */
#include "game/battle/abilities/unit_transforms.hpp"

#include <algorithm>

#include "engine/nav/nav_agent.hpp"
#include "engine/prefs/pref_store.hpp"
#include "game/battle/abilities/ability_tunables.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/level/battle_hud.hpp"
#include "game/battle/launch/unit_effects.hpp"
#include "game/data/profile_keys.hpp"

namespace game {

namespace {

using unit_ref = engine::ref<ai_movement>;

void report_spawn(const ai_movement& from, const ai_movement& c, const char* spawner) {
  from.owner_world().events().emit("spawn", {{"unit", c.unit_id},
                                             {"kind", c.uniqkey},
                                             {"spawner", spawner},
                                             {"from", from.unit_id},
                                             {"health", c.health}});
}

// make_clones calls this after initilize, so the decoy's figures are the last ones written. Health
// and its maximum are set together, which makes the bar start full. The speed is 0 when the
// original had no agent.
void make_decoy(ai_movement& c, float speed) {
  c.maxhealth = c.health = ability_tune::clone_decoy_health;
  c.set_size_percent_healthbar();
  if (auto* a = c.agent.get()) a->set_speed(speed);
  c.first_speed = speed;
}

engine::task clone_later(unit_ref h) {
  co_await engine::seconds{ability_tune::clone_delay};
  if (auto* u = h.get(); u && u->alive()) make_clones(*u);
}

// A turn that fails only because of an unlucky draw waits for the next period. After a successful
// change the old object has been destroyed, so the task must return without touching u again.
engine::task joker_turns(unit_ref h) {
  for (;;) {
    co_await engine::seconds{ability_tune::joker_period};
    ai_movement* u = h.get();
    if (!u || !u->alive()) co_return;
    const auto& list = u->all_key_item_joker;
    // Tells an unlucky draw from a hopeless list: if no entry can be made, further turns would
    // never succeed. An empty list also ends the task here.
    const bool any = std::any_of(list.begin(), list.end(),
                                 [u](const std::string& k) { return joker_can_become(*u, k); });
    if (!any) {
      u->owner_world().log().info("joker " + std::to_string(u->unit_id) + ": no kind to change into; it stays");
      co_return;
    }
    if (change_kind(*u)) co_return;
  }
}

}  // namespace

bool make_clones(ai_movement& u) {
  aimanager* d = u.mymngr.get();
  const enemy_template* t = d ? d->vehicle_template(u.uniqkey) : nullptr;
  const int n = u.clon_number;
  // An empty group would remove the unit with no copies, no death and no payout.
  if (!t || n < 1) {
    u.owner_world().log().warning("clone: unit " + std::to_string(u.unit_id) + " (" + u.uniqkey +
                                  ") cannot be cloned; it stays");
    return false;
  }
  engine::object& self = u.owner();
  const glm::vec3 pos = self.position();
  const float speed = u.agent ? u.agent->speed() * ability_tune::clone_decoy_speed : 0.f;
  // The upper bound is excluded, so with n = 5 the draw is 0 to 4 and exactly one pass of the loop
  // places the real unit.
  const int real = u.owner_world().random().range(0, n);
  u.mark_gone();
  for (int i = 0; i < n; ++i) {
    const glm::vec3 at = ring_point(pos, ability_tune::clone_radius, i, n, pos.y);
    ai_movement* c = d->place_unit(*t, at, self.rotation(), u.target, u.in_night);
    // Cleared before initilize, so the copy does not start up in clone mode.
    c->flags.is_clon_mode = false;
    c->initilize();
    if (i != real) make_decoy(*c, speed);
    report_spawn(u, *c, i == real ? "clone" : "decoy");
  }
  u.owner_world().destroy(self);
  return true;
}

std::vector<std::string> joker_candidates(const lvl_design& design) {
  std::vector<std::string> out;
  // Repeats weigh the draw: a kind listed twice among four entries comes up in two draws out of
  // four.
  for (const auto* list : {&design.list_normal_ai, &design.list_especial_ai})
    for (const auto& k : *list)
      if (k != "joker" && k != "ambulance") out.push_back(k);
  return out;
}

bool joker_can_become(const ai_movement& u, const std::string& key) {
  const aimanager* d = u.mymngr.get();
  const battle_hud* ui = d ? d->myui.get() : nullptr;
  if (!d || !ui || !d->vehicle_template(key)) return false;
  // A kind whose figures never arrived would stand still with no health.
  return ui->prefs().get_float(keys::enemy_maxhealth(key)) > 0;
}

bool change_kind(ai_movement& u) {
  const auto& list = u.all_key_item_joker;
  if (list.empty()) return false;
  const std::string key = list[size_t(u.owner_world().random().range(0, int(list.size())))];
  // The draw is not repeated within a turn. The maxhealth test protects the division below, and
  // both tests must stay ahead of mark_gone, after which the unit could not simply carry on.
  if (!joker_can_become(u, key) || u.maxhealth <= 0) return false;
  aimanager* d = u.mymngr.get();
  engine::object& self = u.owner();
  u.mark_gone();
  ai_movement* c = d->place_unit(*d->vehicle_template(key), self.position(), self.rotation(), u.target, u.in_night);
  c->flags.is_joker = true;
  c->initilize();
  // Carries over the share of health, not the amount: 30 of 120 becomes 50 when the new kind's
  // maximum is 200. It follows initilize so that this value stands, and the bar is resized after
  // it.
  c->health = u.health * c->maxhealth / u.maxhealth;
  c->set_size_percent_healthbar();
  report_spawn(u, *c, "joker");
  u.owner_world().destroy(self);
  return true;
}

void start_clone_task(ai_movement& u) { u.start_task(clone_later(u.handle<ai_movement>()), "clone"); }

// Without a manager or a design the list is empty, and the task ends at its first turn.
void start_joker_task(ai_movement& u) {
  const aimanager* d = u.mymngr.get();
  const lvl_design* design = d ? d->design() : nullptr;
  // Built afresh for every new joker: appending to the list its predecessor handed over would
  // double it at every change.
  u.all_key_item_joker = design ? joker_candidates(*design) : std::vector<std::string>{};
  u.start_task(joker_turns(u.handle<ai_movement>()), "joker");
}

}  // namespace game
