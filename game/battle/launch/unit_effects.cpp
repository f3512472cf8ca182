/*
 * Holds the unit checks and flight geometry that missiles and sub-munitions share, keeping no
 * state of its own.
 */
#include "game/battle/launch/unit_effects.hpp"

#include <cmath>

#include "engine/physics/collider.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/data/profile_keys.hpp"

namespace game {

ai_movement* live_unit(engine::object* o) {
  if (!o || o->is_destroyed()) return nullptr;
  auto* u = o->get<ai_movement>();
  return u && u->alive() ? u : nullptr;
}

ai_movement* live_enemy(const engine::collider* c) {
  if (!c) return nullptr;
  engine::object& o = c->owner();
  return o.tag == "enemy" ? live_unit(&o) : nullptr;
}

bool can_hurt(const ai_movement& u, float damage, const std::string& key) {
  if (damage <= 0 || u.is_activeshield) return false;
  return !u.flags.is_submarine || key == keys::missile_torpedo;
}

// `n` must not be zero. With centre (10, 0, 20), radius 5 and `n` 4, index 1 gives x 10 and z 25;
// the centre's own height is ignored.
glm::vec3 ring_point(glm::vec3 centre, float radius, int i, int n, float y) {
  const float angle = (6.2831855f / float(n)) * float(i);
  return {centre.x + radius * std::cos(angle), y, centre.z + radius * std::sin(angle)};
}

void fly_toward(engine::object& o, glm::vec3 target, float step) {
  const glm::vec3 from = o.position();
  const glm::vec3 d = target - from;
  const float len = glm::length(d);
  // Landing when the distance is within the step prevents overshoot and also avoids dividing by a
  // zero length.
  o.set_position(len <= step ? target : from + d * (step / len));
  // Once on the target there is nothing left to face: it keeps the heading it came in with.
  o.look_at(target);
}

}  // namespace game
