/*
 * Burns a live enemy for as long as contacts report it inside, passing on the area's damage and
 * kind.
 */
#include "game/battle/launch/fire_damage.hpp"

#include "engine/physics/collider.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/launch/unit_effects.hpp"

namespace game {

void fire_damage::on_trigger_stay(const engine::trigger_contact& c) {
  if (auto* u = live_enemy(c.other)) u->fire_action(damage, keyitem);
}

}  // namespace game
