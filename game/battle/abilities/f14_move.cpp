/*
 * Carries out an air-strike order. fly_air_strike spawns the aircraft at the order's start, faces
 * it to the end point and copies the order into its f14_move, whose on_update then moves it. That
 * update releases the bombs once the aircraft is within dist_shoot of hit, raises the anim's boom
 * flag within dist_anim of the end, and destroys the aircraft within f14_end_reach. The order has
 * to be copied before the first update, which reads its target and speed.
 */
#include "game/battle/abilities/f14_move.hpp"

#include <algorithm>

#include "game/battle/abilities/ability_tunables.hpp"
#include "game/battle/launch/shelikmissile.hpp"
#include "game/battle/launch/unit_effects.hpp"

namespace game {

namespace {
constexpr float bank_degrees = 70.f;
constexpr float bank_rate = 90.f;  // degrees per second
}  // namespace

// Rolls about the local Z axis until bank_ reaches 70 degrees, cutting the last step to what is
// left. With 0.1 s frames a step is 9 degrees: seven frames give 63 and the eighth adds only 7.
void f14_anim::on_update() {
  if (!boom || bank_ >= bank_degrees) return;
  const float step = std::min(bank_rate * float(owner_world().clock().delta()), bank_degrees - bank_);
  bank_ += step;
  owner().local_rotation = owner().local_rotation * glm::angleAxis(glm::radians(step), glm::vec3(0, 0, 1));
}

void f14_move::on_update() {
  engine::object& o = owner();
  fly_toward(o, target_end, speed * float(owner_world().clock().delta()));
  if (!bomb_realese && glm::distance(o.position(), hit) < dist_shoot) release_bombs();
  const float to_end = glm::distance(o.position(), target_end);
  if (to_end < dist_anim)
    if (auto* a = anim.get()) a->boom = true;
  if (to_end < ability_tune::f14_end_reach) owner_world().destroy(o);
}

void f14_move::release_bombs() {
  bomb_realese = true;
  engine::world& w = owner_world();
  engine::object* follow = obj_follow.get();
  if (follow && follow->is_destroyed()) follow = nullptr;
  size_t k = 0;
  for (const f14_model& m : all_f14)
    for (const auto& p : m.pos_missiles) {
      engine::object* point = p.get();
      // A skipped launch point uses up no bomb point, because k has not moved yet: if the second
      // of three is missing, the third takes hit_bomb[1].
      if (!point || !bomb.build) continue;
      // A marker with fewer bomb points than launch points: the extra bombs aim at its point.
      const glm::vec3 to = k < hit_bomb.size() ? hit_bomb[k] : hit;
      ++k;
      engine::object& b = w.instantiate(bomb, point->position(), point->rotation());
      auto* s = b.get<shelikmissile>();
      if (!s) continue;
      // The bomb's extra damage and whether it runs as a torpedo are its own template's, not
      // the launcher's.
      const float own_extera_damage = s->extera_damage;
      const bool own_ajdar = s->is_ajdar;
      load_shot(*s, *this);
      s->extera_damage = own_extera_damage;
      s->is_ajdar = own_ajdar;
      // Set after load_shot, so this bomb's own point is what stands.
      s->hit = to;
      if (follow) s->obj_follow = follow->handle();
      b.look_at(to);
    }
  w.events().emit("air_strike", {{"kind", uniqkey}, {"phase", "release"}, {"bombs", k}});
}

f14_move* fly_air_strike(engine::world& w, const engine::prefab& aircraft, const air_strike_order& order) {
  engine::object& o = w.instantiate(aircraft, order.start, glm::quat(1, 0, 0, 0));
  o.look_at(order.target_end);
  auto* f = o.get<f14_move>();
  if (!f) return nullptr;
  // The cast assigns the order part only; the models, anim and distances stay as the template
  // built them.
  static_cast<air_strike_order&>(*f) = order;
  w.events().emit("air_strike", {{"kind", order.uniqkey}, {"phase", "start"}, {"bomb_points", order.hit_bomb.size()}});
  return f;
}

}  // namespace game
