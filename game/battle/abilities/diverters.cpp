/*
 * Redirects missiles that enter an item's trigger volume by rewriting their target point `hit`.
 * Both items use the missile's is_freak flag as the shared mark of a diverted missile, so
 * whichever comes first sets it and the other then leaves the missile alone. Neither acts once its
 * unit is no longer live.
 */
#include "game/battle/abilities/diverters.hpp"

#include <cmath>

#include "engine/physics/collider.hpp"
#include "game/battle/abilities/ability_tunables.hpp"
#include "game/battle/abilities/item_common.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/launch/shelikmissile.hpp"

namespace game {

namespace {
constexpr float dish_turn_degrees_per_second = 90.f;
}

// The radar's own height is dropped. A radar at x 10, z 5 with 90 degrees drawn and a ring of 6
// gives x 10, z 11 on the ground.
glm::vec3 radar_diversion_point(glm::vec3 radar, float degrees) {
  const float a = glm::radians(degrees);
  return {radar.x + ability_tune::radar_ring * std::cos(a), 0.f, radar.z + ability_tune::radar_ring * std::sin(a)};
}

void radar_mngr::on_update() {
  if (!live_owner(my_ai)) return;
  if (auto* d = dish.get())
    d->local_rotation = d->local_rotation *
                        glm::angleAxis(glm::radians(dish_turn_degrees_per_second * float(owner_world().clock().delta())),
                                       glm::vec3(0, 1, 0));
}

void radar_mngr::on_trigger_enter(const engine::trigger_contact& c) {
  ai_movement* u = live_owner(my_ai);
  shelikmissile* m = u ? incoming_missile(c) : nullptr;
  // Drones are diverted like every other missile.
  if (!m || m->is_freak) return;
  m->is_freak = true;
  // The lock must go, or a guided missile would take its enemy's position again and overwrite the
  // new point.
  m->obj_follow = {};
  m->hit = radar_diversion_point(owner().position(), owner_world().random().range(0.f, 360.f));
  report_divert(u, "radar", m->uniqkey, m->hit);
}

void missile_grabber::on_trigger_enter(const engine::trigger_contact& c) {
  ai_movement* u = live_owner(my_ai);
  shelikmissile* m = u ? incoming_missile(c) : nullptr;
  if (!m || m->is_freak) return;
  m->is_freak = true;
  m->warhead.is_slower = false;
  // The lock stays: a guided missile takes its enemy's position again on its next frame.
  m->hit = owner().position();
  report_divert(u, "grabber", m->uniqkey, m->hit);
}

}  // namespace game
