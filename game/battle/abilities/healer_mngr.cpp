/*
 * Heals by contact: while the carrier lives, each stay contact with a damaged live unit calls
 * heal, which turns repeated calls into a mere refresh of the time.
 */
#include "game/battle/abilities/healer_mngr.hpp"

#include "engine/physics/collider.hpp"
#include "game/battle/abilities/item_common.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/launch/unit_effects.hpp"

namespace game {

void healer_mngr::on_trigger_stay(const engine::trigger_contact& c) {
  if (!live_owner(myai)) return;
  ai_movement* u = live_enemy(c.other);
  if (!u || u->health >= u->maxhealth || u->flags.is_healer) return;
  u->heal(heal_amount);
}

}  // namespace game
