/*
 * Passes each trigger contact through live_enemy and applies fire to the unit it returns, if any.
 */
#include "game/battle/fire_damage.hpp"

#include "engine/physics/collider.hpp"
#include "game/battle/ai_movement.hpp"

namespace game {

void fire_damage::on_trigger_stay(const engine::trigger_contact& c) {
  if (auto* u = live_enemy(c.other)) effects.apply_fire(*u, damage, keyitem);
}

}  // namespace game
