/*
 * Counts enemy units through the border and ends the level when too many pass. Contacts are traced
 * to their unit, whose passage record is made on entry; leaving the volume or reaching an end
 * volume then books the crossing through `cross`, at most once per record. Counted crossings flash
 * the bar and use up the allowance, and the rest are only reported. Two small timers for the
 * banner and effects follow.
 */
#include "game/battle/level/marzmanager.hpp"

#include "engine/physics/collider.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/level/battle_hud.hpp"
#include "game/battle/level/battle_tunables.hpp"

namespace game {

namespace {
// The unit behind a contact, when the other side is an enemy unit's collider.
ai_movement* unit_of(const engine::trigger_contact& c) {
  engine::object* o = c.other_object.get();
  // The tag is checked on the touching object itself, so an untagged child's collider is ignored
  // even under an enemy.
  if (!o || o->tag != "enemy") return nullptr;
  for (engine::object* p = o; p; p = p->parent())
    if (auto* u = p->get<ai_movement>()) return u;
  return nullptr;
}
}  // namespace

// `maxenemycount` has to be set before the component starts.
void marzmanager::on_start() { enemycount = maxenemycount; }

bool marzmanager::counts(const ai_movement& u) const {
  if (!is_selective) return !u.flags.is_ambulance;
  return u.uniqkey == key_enemy_cant_exit;
}

marzmanager::passage* marzmanager::passage_of(const ai_movement& u) {
  const engine::ref<engine::object> unit = u.owner().handle();
  for (passage& p : passages_)
    if (p.unit == unit) return &p;
  return nullptr;
}

// The reference points into a vector, so it holds only until another passage is added.
marzmanager::passage& marzmanager::entry(const ai_movement& u) {
  if (passage* p = passage_of(u)) return *p;
  return passages_.emplace_back(passage{u.owner().handle()});
}

bool marzmanager::cross(ai_movement& u, passage& p) {
  if (p.crossed || u.gone() || u.is_dead) return false;
  // Marked before anything else runs, so a second call for this unit stops at the check above.
  p.crossed = true;
  const bool counted = counts(u);
  const int unit = u.unit_id;
  const std::string kind = u.uniqkey;
  if (counted) {
    marzbar = tune::border_red;
    invoke(&marzmanager::bar_back_to_white, tune::border_flash);
    chk_loose();
  }
  // `left` is read after `chk_loose` has lowered it.
  owner_world().events().emit(
      "cross", {{"unit", unit}, {"kind", kind}, {"counted", counted}, {"left", enemycount}});
  return true;
}

void marzmanager::on_trigger_enter(const engine::trigger_contact& c) {
  if (ai_movement* u = unit_of(c); u && !u->gone()) entry(*u);
}

void marzmanager::on_trigger_exit(const engine::trigger_contact& c) {
  // A unit that died, split or was replaced inside the volume, or whose collider was switched
  // off, has not crossed: only a real departure counts.
  if (c.reason != engine::exit_reason::left) return;
  // A unit that isn't counted is removed as well, since `cross` returns true for it.
  if (ai_movement* u = unit_of(c); u && cross(*u, entry(*u)))
    owner_world().destroy(u->owner(), tune::border_destroy_delay);
}

void marzmanager::reached_end(ai_movement& u) {
  // The end volume removes it at once: nothing to schedule.
  if (passage* p = passage_of(u)) cross(u, *p);
}

void marzmanager::on_trigger_stay(const engine::trigger_contact& c) {
  ai_movement* u = unit_of(c);
  if (u && !u->gone() && counts(*u)) marzbar = tune::border_yellow;
}

void marzmanager::bar_back_to_white() { marzbar = tune::border_white; }

// With 2 allowed, the first two crossings leave 1 and 0, and the third opens the lose menu. After
// the game has ended nothing changes.
void marzmanager::chk_loose() {
  auto* ui = myui.get();
  if (!ui || ui->game_end) return;
  if (enemycount <= 0) {
    ui->openlosemenu();
    return;
  }
  --enemycount;
  if (txtmande) txtmande(std::to_string(enemycount));
}

void destroy_at_end::on_trigger_enter(const engine::trigger_contact& c) {
  engine::object* o = c.other_object.get();
  if (!o || o->tag != "enemy") return;
  auto* u = o->get<ai_movement>();
  // Without a director the border isn't told, but the object is still removed.
  if (auto* d = u ? u->mymngr.get() : nullptr) {
    if (u->flags.is_exploder) d->tankeractive = false;
    if (auto* border = d->marz_mngr.get()) border->reached_end(*u);
  }
  owner_world().events().emit(
      "state", {{"unit", u ? u->unit_id : 0}, {"state", "end_volume"}, {"phase", "end"}});
  owner_world().destroy(*o);
}

void ramapge::on_enable() {
  // Only the first enabling starts the hide timer.
  if (shown_) return;
  shown_ = true;
  invoke(&ramapge::hide, tune::rampage_banner_time);
}

void ramapge::hide() { owner().set_active(false); }

void distriytime::on_start() { owner_world().destroy(owner(), tune::effect_lifetime); }

}  // namespace game
