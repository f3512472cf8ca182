// The unit's damage, split, death, payout and explosion.
#include <algorithm>
#include <cmath>

#include "engine/nav/nav_agent.hpp"
#include "engine/physics/collider.hpp"
#include "engine/prefs/pref_store.hpp"
#include "engine/render/render_system.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/level/battle_hud.hpp"
#include "game/battle/level/battle_tunables.hpp"
#include "game/battle/level/health_bar_mngr.hpp"
#include "game/battle/level/marzmanager.hpp"
#include "game/battle/level/timemanager.hpp"
#include "game/data/profile_keys.hpp"
#include "game/data/safe_calculator.hpp"

namespace game {

namespace {
constexpr std::string_view torpedo_only = "این دشمن فقط با اژدر نابود میشود";
constexpr std::string_view spare_the_rescue = "به خودروی امداد صدمه نزنید";
constexpr std::string_view only_the_marked = "فقط به دشمن مشخص شده آسیب بزنید";
constexpr glm::vec4 doubled_colour{1, 0, 0, 1};
}  // namespace

// The submarine test comes before the shield and health tests, so a wrong weapon shows its message
// even when the hit would have been refused anyway. A hit that passes every test ends in one of
// three ways: the unit splits, it lives on with a new bar and speed, or it dies and the kill is
// booked.
void ai_movement::take_damage(float damage, const std::string& key_item) {
  auto* ui = hud();
  if (flags.is_submarine && key_item != keys::missile_torpedo) {
    if (ui) ui->show_msg_missile_end(std::string(torpedo_only));
    return;
  }
  if (is_activeshield || health <= 0 || gone()) return;
  health -= damage;
  // Emitted after the subtraction, so the reported health is what remains and can be below zero:
  // 30 health hit for 50 reports -20.
  owner_world().events().emit("damage", {{"unit", unit_id},
                                         {"kind", uniqkey},
                                         {"amount", damage},
                                         {"source", key_item},
                                         {"health", health}});
  if (health > 0) {
    // Reached only by a hit the unit survives, so a repeater killed outright leaves no halves.
    // After a successful split this unit is already handed over for destruction, hence the return
    // before its bar and speed are touched.
    if (flags.is_repeater && split(health)) return;
    set_size_percent_healthbar();
    set_speed();
    return;
  }
  dead(key_item);
  // The closing level keeps no kill counters, just as it pays no money for a kill.
  if (auto* d = director(); d && d->game_mode != aimanager::mode::victory) book_kill(key_item);
}

// Replaces the unit with two fresh ones of the same kind and returns true, or returns false with
// nothing changed. Each half gets `remaining` times split_health, where `remaining` is the health
// left after the hit.
bool ai_movement::split(float remaining) {
  auto* d = director();
  const enemy_template* t = d ? d->vehicle_template(uniqkey) : nullptr;
  // A kind with no vehicle template cannot make its halves: it takes the hit whole.
  if (!t) return false;
  // The unit stays in the world until the destroy after the loop, so it is marked before the
  // halves are built beside it; take_damage turns away a unit that is gone().
  mark_gone();
  engine::object& self = owner();
  const glm::vec3 pos = self.position();
  auto* my_agent = agent.get();
  for (int i = 0; i < 2; ++i) {
    // The angles are 0 and pi, so the halves stand split_offset away on either side along the
    // world x axis, whichever way the unit faces.
    const float a = float(i) * float(M_PI);
    const glm::vec3 at = pos + tune::split_offset * glm::vec3(std::cos(a), 0.f, std::sin(a));
    ai_movement* c = d->place_unit(*t, at, self.rotation(), target, in_night);
    c->initilize();
    // Set after initilize so that the share of the remaining health stands whatever initilize has
    // put there; the bar has to be refreshed after it for the same reason.
    c->health = remaining * tune::split_health;
    c->set_size_percent_healthbar();
    if (auto *cb = c->model_base.get(), *mb = model_base.get(); cb && mb)
      cb->local_scale = mb->local_scale * tune::split_size;
    if (auto *cs = c->model_sookhte.get(), *ms = model_sookhte.get(); cs && ms)
      cs->local_scale = ms->local_scale * tune::split_size;
    if (auto* ca = c->agent.get(); ca && my_agent) {
      // Radius and speed are scaled from this unit's agent as it is now, not from the template, so
      // a half of a half shrinks again.
      ca->set_radius(my_agent->radius() * tune::split_size);
      ca->set_speed(my_agent->speed() * tune::split_speed);
    }
    owner_world().events().emit("spawn", {{"unit", c->unit_id},
                                          {"kind", c->uniqkey},
                                          {"spawner", "split"},
                                          {"from", unit_id},
                                          {"health", c->health}});
  }
  owner_world().destroy(self);
  return true;
}

// Adds one to two per-match counters in the HUD's preferences, one for the destroyed kind and one
// for the item that did it. Without a HUD there is nowhere to write and the kill goes uncounted.
void ai_movement::book_kill(const std::string& key_item) {
  auto* ui = hud();
  if (!ui) return;
  auto& prefs = ui->prefs();
  const auto explode_key = keys::with_suffix(uniqkey, keys::suffix_explode_in_match);
  const auto used_key = keys::with_suffix(key_item, keys::suffix_item_used_in_match);
  safe_calculator::SetSecureInt(prefs, explode_key, prefs.get_int(explode_key) + 1);
  safe_calculator::SetSecureInt(prefs, used_key, prefs.get_int(used_key) + 1);
}

// Turns the unit into a wreck, pays for it, sets off its explosion and applies the rules of the
// mode. The object itself remains for corpse_lifetime, so code that looks for enemies has to test
// alive() and not mere presence.
void ai_movement::dead(const std::string& key_item) {
  if (is_dead) return;
  // Raised before anything else, so a second call, even one made from inside the explosion below,
  // changes nothing and pays nothing.
  is_dead = true;
  show(model_base, false);
  show(model_sookhte, true);
  if (auto* bar = my_healthbar.get()) show(bar->base_healthbar, false);
  if (auto* a = agent.get()) {
    a->set_stopped(true);
    a->set_speed(0);
    // A wreck must not block the ships behind it.
    if (flags.is_boat) a->set_radius(0);
  }
  auto* d = director();
  // Has to run before the death event: a combo doubles `score` in place, and the event's payout
  // reads that field.
  spawn_score();
  const bool pays = d && d->game_mode != aimanager::mode::victory;
  owner_world().events().emit("death", {{"unit", unit_id},
                                        {"kind", uniqkey},
                                        {"payout", pays ? score : 0},
                                        {"source", key_item}});
  // Comes after the event so that deaths caused by a chain explosion are reported after the death
  // that caused them.
  explode(key_item);
  auto* ui = hud();
  // The commander feed has no timer; each commander's death asks the director for the next one, or
  // for the win when none is left to place.
  if (is_vanet_chalesh && d) d->spawn_vanet_viraj();
  if (flags.is_ambulance && d) {
    if (auto* b = d->marz_mngr.get()) b->chk_loose();
    if (ui) ui->show_msg_missile_end(std::string(spare_the_rescue));
  }
  const lvl_design* design = d ? d->design() : nullptr;
  // In the special mode a single kind may be destroyed; a kill of any other goes to marz_mngr's
  // chk_loose and shows the warning.
  if (d && design && d->game_mode == aimanager::mode::special &&
      uniqkey != design->key_especial_enemy_for_kill) {
    if (auto* b = d->marz_mngr.get()) b->chk_loose();
    if (ui) ui->show_msg_missile_end(std::string(only_the_marked));
  }
  owner_world().destroy(owner(), tune::corpse_lifetime);
}

// Pays for the kill and shows the sum where the health bar was, or at the unit when it has no bar.
// The label is optional: without its prefab the money is still paid.
void ai_movement::spawn_score() {
  auto* d = director();
  auto* ui = hud();
  if (!d || !ui || d->game_mode == aimanager::mode::victory) return;
  score_show* label = nullptr;
  if (score_label.build) {
    engine::object* bar_obj = my_healthbar ? my_healthbar->base_healthbar.get() : nullptr;
    glm::vec3 at = bar_obj ? bar_obj->position() : owner().position();
    engine::object& l = owner_world().instantiate(score_label, at, glm::quat(1, 0, 0, 0));
    l.local_scale = {-1, 1, 1};
    label = l.get<score_show>();
    if (label) label->cam = ui->mycam;
  }
  // The flag is read before it is raised below; the other way round every kill would count as a
  // combo. With a score of 100, the first kill pays 100 and the next one, if killer() has not
  // cleared the flag in between, pays 200.
  const bool doubled = d->kill;
  if (doubled) {
    score *= 2;
    if (label) label->colour = doubled_colour;
  }
  d->kill = true;
  if (label) label->show_func(float(score));
  const bool paid = safe_calculator::add_safe_tmpmoney(ui->checked_profile(), score);
  ui->scormngr.updatetxt(ui->prefs());
  owner_world().events().emit("payout", {{"unit", unit_id},
                                         {"kind", uniqkey},
                                         {"score", score},
                                         {"doubled", doubled},
                                         {"paid", paid},
                                         {"money", ui->scormngr.money}});
}

// The collider goes off and the body becomes kinematic first, so that the wreck is neither hit nor
// pushed by the blasts that follow.
void ai_movement::explode(const std::string& key_item) {
  if (auto* b = box.get()) b->set_enabled(false);
  if (auto* body = rb.get()) body->set_kinematic(true);
  if (auto* e = explosion.get()) {
    e->set_active(true);
    if (auto* p = e->get<engine::particle_emitter>()) p->burst(40);
  }
  auto* d = director();
  if (flags.is_2item_mode) release_item_2();
  if (flags.is_exploder) {
    chain_explosion(key_item);
    // Lets the normal spawner draw an exploder again, see aimanager::excluded; teslaactive below
    // does the same for the special spawner.
    if (d) d->tankeractive = false;
  }
  if (flags.is_tesla && d) d->teslaactive = false;
  push_loose_parts();
}

// Sets the unit named by item_2 down on the spot, heading for the same target. Night is passed as
// false, so unlike a split half its model is not hidden by place_unit. An item_2 with no vehicle
// template releases nothing.
void ai_movement::release_item_2() {
  auto* d = director();
  const enemy_template* t = d ? d->vehicle_template(item_2) : nullptr;
  if (!t) return;
  ai_movement* c = d->place_unit(*t, owner().position(), owner().rotation(), target, false);
  c->initilize();
  owner_world().events().emit("spawn", {{"unit", c->unit_id},
                                        {"kind", c->uniqkey},
                                        {"spawner", "released"},
                                        {"from", unit_id},
                                        {"health", c->health}});
}

// Damages each live enemy within exploder_radius. It can recurse: a neighbour that is an exploder
// and dies runs its own chain before this loop moves on. `key_item` is handed along, so those
// kills are booked to the item that started it.
void ai_movement::chain_explosion(const std::string& key_item) {
  auto* physics = owner_world().find_system<engine::physics_system>();
  if (!physics) return;
  // Gather the units first: a unit has one entry however many of its colliders are in reach,
  // and the damage below may destroy colliders the query returned.
  std::vector<engine::ref<ai_movement>> hit;
  for (engine::collider* c : physics->overlap_sphere(owner().position(), tune::exploder_radius)) {
    engine::object& o = c->owner();
    if (o.tag != "enemy") continue;
    auto* u = o.get<ai_movement>();
    if (!u || u == this || !u->alive()) continue;
    auto h = u->handle<ai_movement>();
    if (std::find(hit.begin(), hit.end(), h) == hit.end()) hit.push_back(h);
  }
  owner_world().events().emit("explosion", {{"kind", uniqkey},
                                            {"unit", unit_id},
                                            {"point", {owner().position().x, owner().position().y,
                                                       owner().position().z}},
                                            {"units_hit", hit.size()}});
  // Handles are resolved again and alive() is asked again, because an earlier hit in this loop may
  // have killed or removed a later entry.
  for (auto& h : hit)
    if (auto* u = h.get(); u && u->alive()) u->take_damage(tune::exploder_damage, key_item);
}

void ai_movement::push_loose_parts() {
  if (listofrb.empty()) return;
  for (auto& part : listofrb)
    if (auto* p = part.get()) {
      // Once detached, a part no longer goes away with the unit, so it gets its own timed destroy.
      p->set_parent(nullptr, true);
      p->set_active(true);
      owner_world().destroy(*p, tune::corpse_lifetime);
    }
  // The position is taken now and passed by value, so the coroutine holds its own copy of the
  // blast point when it resumes a frame later.
  start_task(throw_loose_parts(owner().position()), "loose_parts");
}

engine::task ai_movement::throw_loose_parts(glm::vec3 from) {
  // The parts' bodies join the physics world when they first start, at the next frame.
  co_await engine::next_frame{};
  if (auto* physics = owner_world().find_system<engine::physics_system>())
    physics->add_explosion_force(tune::loose_part_force, from, tune::loose_part_radius,
                                 tune::loose_part_upward);
}

}  // namespace game
