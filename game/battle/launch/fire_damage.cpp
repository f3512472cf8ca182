#include "game/battle/launch/fire_damage.hpp"

#include <algorithm>

#include "engine/physics/collider.hpp"
#include "game/battle/level/ai_movement.hpp"

namespace game {

void fire_damage::on_trigger_stay(const engine::trigger_contact& c) {
  auto* u = live_enemy(c.other);
  if (!u) return;
  if (!effects.fire_action) {
    if (std::find(reported_.begin(), reported_.end(), u->unit_id) != reported_.end()) return;
    reported_.push_back(u->unit_id);
  }
  effects.apply_fire(*u, damage, keyitem);
}

}  // namespace game
