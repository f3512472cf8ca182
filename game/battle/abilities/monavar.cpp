/*
 * Remembers its starting position, and on contact either jumps back there, if the other object is
 * tagged endmonavar, or reveals the live enemy unit it touched.
 */
#include "game/battle/abilities/monavar.hpp"

#include "engine/physics/collider.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/launch/unit_effects.hpp"

namespace game {

void monavar::on_start() { firstpos = owner().position(); }

void monavar::on_trigger_enter(const engine::trigger_contact& c) {
  if (!c.other) return;
  engine::object& o = c.other->owner();
  if (o.tag == "endmonavar") {
    owner().set_position(firstpos);
    return;
  }
  if (ai_movement* u = live_enemy(c.other)) u->show_by_monavar();
}

}  // namespace game
