#include "game/battle/abilities/f14_move.hpp"

#include <algorithm>

#include "game/battle/abilities/ability_tunables.hpp"
#include "game/battle/launch/shelikmissile.hpp"

namespace game {

namespace {
constexpr float bank_degrees = 70.f;
constexpr float bank_rate = 90.f;  // degrees per second
}  // namespace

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
      if (!point || !prefab_missile_f14.build) continue;
      // A marker with fewer bomb points than launch points: the extra bombs aim at its point.
      const glm::vec3 to = k < hit_bomb.size() ? hit_bomb[k] : hit;
      ++k;
      engine::object& b = w.instantiate(prefab_missile_f14, point->position(), point->rotation());
      auto* s = b.get<shelikmissile>();
      if (!s) continue;
      s->hit = to;
      s->uniqkey = uniqkey;
      s->iam_folower = iam_folower;
      if (follow) s->obj_follow = follow->handle();
      s->sea_mode = sea_mode;
      s->scaledecal = scaledecal;
      s->scale_watersplash = scale_watersplash;
      s->speed = speed;
      s->radius = radius;
      s->damage = damage;
      s->mycam = mycam;
      s->effects = effects;
      b.look_at(to);
    }
  w.events().emit("air_strike", {{"kind", uniqkey}, {"phase", "release"}, {"bombs", k}});
}

f14_move* fly_air_strike(engine::world& w, const engine::prefab& aircraft, const air_strike_order& order,
                         const unit_effects& effects) {
  engine::object& o = w.instantiate(aircraft, order.start, glm::quat(1, 0, 0, 0));
  o.look_at(order.target_end);
  auto* f = o.get<f14_move>();
  if (!f) return nullptr;
  f->uniqkey = order.uniqkey;
  f->target_end = order.target_end;
  f->prefab_missile_f14 = order.bomb;
  f->mycam = order.mycam;
  f->hit = order.hit;
  f->hit_bomb = order.hit_bomb;
  f->iam_folower = order.iam_folower;
  f->obj_follow = order.obj_follow;
  f->speed = order.speed;
  f->scale_watersplash = order.scale_watersplash;
  f->scaledecal = order.scaledecal;
  f->damage = order.damage;
  f->extera_damage = order.extera_damage;
  f->radius = order.radius;
  f->sea_mode = order.sea_mode;
  f->effects = effects;
  w.events().emit("air_strike", {{"kind", order.uniqkey}, {"phase", "start"}, {"bomb_points", order.hit_bomb.size()}});
  return f;
}

}  // namespace game
