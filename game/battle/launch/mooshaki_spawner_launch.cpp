// The launch tasks: what one release spends and the missiles or the air strike it makes.
#include "game/battle/level/aimanager.hpp"
#include "game/battle/level/battle_hud.hpp"
#include "game/battle/launch/launch_tunables.hpp"
#include "game/battle/launch/launcher_bar.hpp"
#include "game/battle/launch/mooshaki_spawner.hpp"
#include "game/battle/launch/shelikmissile.hpp"
#include "game/data/safe_calculator.hpp"

namespace game {

namespace {
// An object marked destroyed can still resolve through its reference until it is removed, so this
// returns an empty reference for it as well as for a null one.
engine::ref<engine::object> live_object(const engine::ref<engine::object>& r) {
  engine::object* o = r.get();
  return o && !o->is_destroyed() ? r : engine::ref<engine::object>{};
}
nlohmann::ordered_json point(glm::vec3 p) { return {p.x, p.y, p.z}; }
}  // namespace

// Pays for one whole release: `multiply` from the stock, but `kamkon` of fuel only once, however
// many missiles follow. Both launch tasks call it before they create anything and stop when it
// returns false.
bool mooshaki_spawner::spend() {
  auto* bar = myui.get();
  auto* hud = bar ? bar->myui.get() : nullptr;
  if (!hud) return false;
  const int32_t before = stock();
  // The checked change may refuse (a bad check string bans the profile): then nothing may be
  // spent or launched, or a refused launch would still fly.
  const bool changed = before >= multiply &&
                       safe_calculator::reduce_safe_missile(hud->checked_profile(), key_count, multiply);
  // The stock is read back rather than trusting the returned flag alone. With 5 in stock and a
  // `multiply` of 3, it must now read 2. Any other difference counts as a refusal, and the fuel
  // below stays untouched.
  const int32_t after = stock();
  update_count();
  if (!changed || int64_t(before) - after != multiply) {
    owner_world().log().warning("launcher " + uniqkey + ": the stock could not be lowered by " +
                                std::to_string(multiply) + "; nothing is launched");
    return false;
  }
  bar->naftcount -= float(kamkon);
  return true;
}

// The vertical case is tested first, so it wins over the torpedo case. A torpedo starts at a fixed
// x and y but takes the z of its target, and aiming gives that target a fixed x and y too, so its
// run keeps one z throughout.
glm::vec3 mooshaki_spawner::start_point(glm::vec3 at) const {
  using namespace launch_tune;
  if (is_vertical) return {at.x, at.y + vertical_start_height, at.z};
  if (is_ajdar) return {torpedo_start_xy.x, torpedo_start_xy.y, at.z};
  auto* bar = myui.get();
  auto* d = bar ? bar->ai.get() : nullptr;
  if (engine::object* p = d ? d->pos_missile_spawn.get() : nullptr) return p->position();
  // A battlefield without a launch point still shoots: straight down onto the target.
  return {at.x, at.y + vertical_start_height, at.z};
}

// Must run right after the missile is created and placed, since the closing `look_at` turns it
// from where it stands toward `at`.
void mooshaki_spawner::set_missile_fields(engine::object& m, glm::vec3 at) const {
  auto* s = m.get<shelikmissile>();
  assert(s && "a missile template carries shelikmissile");
  s->uniqkey = uniqkey;
  s->iam_folower = is_follower;
  // Only a lock that is still live is handed over; otherwise the missile keeps the `obj_follow`
  // its template gave it and flies to `at`.
  if (auto locked = live_object(selected_item); locked.get()) s->obj_follow = locked;
  s->hit = at;
  s->sea_mode = sea_mode;
  s->scaledecal = scaledecal;
  s->scale_watersplash = scale_watersplash;
  s->speed = speed;
  s->radius = radius;
  s->damage = damage;
  s->extera_damage = extera_damage;
  s->mycam = mycam;
  s->is_ajdar = is_ajdar;
  if (auto* bar = myui.get()) s->effects = bar->effects;
  m.look_at(at);
}

// The target is taken by value, so every missile of the salvo flies to the point given at release,
// even if the player aims elsewhere during the waits. The event is logged once for the release,
// after the payment, so it reports the lowered stock and fuel.
engine::task mooshaki_spawner::spawn_missile(glm::vec3 mytarget) {
  if (!spend()) co_return;
  engine::world& w = owner_world();
  w.events().emit("launch", {{"kind", uniqkey}, {"target", point(mytarget)}, {"missiles", multiply},
                             {"stock", stock()}, {"fuel", myui.get() ? myui->naftcount : 0.f}});
  // With a `multiply` of 3, missiles leave at 0, 1 and 2 spacings and the task ends after the
  // third wait. The start point is worked out anew for each one.
  for (int i = 0; i < multiply; ++i) {
    if (missile.build) {
      engine::object& m = w.instantiate(missile, start_point(mytarget), glm::quat(1, 0, 0, 0));
      set_missile_fields(m, mytarget);
    }
    co_await engine::seconds{launch_tune::launch_spacing};
  }
}

air_strike_order mooshaki_spawner::strike_order(glm::vec3 from, glm::vec3 to) const {
  air_strike_order o;
  // Each child of the marker stands for one bomb's impact point, read at its position when the
  // order is made.
  if (engine::object* m = selecter_obj.get())
    for (engine::object* c : m->children()) o.hit_bomb.push_back(c->position());
  o.bomb = missile;
  o.start = from;
  o.target_end = to;
  o.uniqkey = uniqkey;
  o.iam_folower = is_follower;
  o.obj_follow = live_object(selected_item);
  o.hit = target;
  o.scaledecal = scaledecal;
  o.scale_watersplash = scale_watersplash;
  o.speed = speed;
  o.radius = radius;
  o.damage = damage;
  o.extera_damage = extera_damage;
  o.mycam = mycam;
  o.sea_mode = sea_mode;
  return o;
}

// Unlike the missile salvo, an order is built afresh for each aircraft, so `target`, the lock and
// the marker's children are read as they are when that aircraft sets off.
engine::task mooshaki_spawner::spawn_aircraft() {
  auto* bar = myui.get();
  auto* d = bar ? bar->ai.get() : nullptr;
  engine::object* from = d ? d->pos_start_f14.get() : nullptr;
  engine::object* to = d ? d->pos_end_f14.get() : nullptr;
  // Without an aircraft to fly it the strike would spend stock and fuel for nothing.
  if (!bar || !bar->fly_air_strike || !from || !to) {
    owner_world().log().warning("launcher " + uniqkey + ": no aircraft can fly this air strike");
    co_return;
  }
  if (!spend()) co_return;
  engine::world& w = owner_world();
  w.events().emit("launch", {{"kind", uniqkey}, {"target", point(target)}, {"aircraft", multiply},
                             {"stock", stock()}, {"fuel", bar->naftcount}});
  for (int i = 0; i < multiply; ++i) {
    const air_strike_order o = strike_order(from->position(), to->position());
    if (auto* b = myui.get(); b && b->fly_air_strike) b->fly_air_strike(w, o);
    co_await engine::seconds{launch_tune::launch_spacing};
    // The scene may have changed while the task waited.
    d = myui.get() ? myui->ai.get() : nullptr;
    // These are plain pointers that may dangle after a wait, so both ends of the flight path are
    // looked up again before the next order uses them.
    from = d ? d->pos_start_f14.get() : nullptr;
    to = d ? d->pos_end_f14.get() : nullptr;
    if (!from || !to) co_return;
  }
}

}  // namespace game
