/*
 * Common guards and reports for the carried items. The two lookups reduce a reference or a contact
 * to a usable pointer or null, so callers have one value to test; the other functions spawn a
 * timed effect or emit an event.
 */
#include "game/battle/abilities/item_common.hpp"

#include "engine/physics/collider.hpp"
#include "game/battle/abilities/ability_tunables.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/launch/shelikmissile.hpp"

namespace game {

ai_movement* live_owner(const engine::ref<ai_movement>& owner) {
  auto* u = owner.get();
  return u && !u->gone() && u->health > 0 ? u : nullptr;
}

shelikmissile* incoming_missile(const engine::trigger_contact& c) {
  if (!c.other) return nullptr;
  engine::object& o = c.other->owner();
  // An object already marked destroyed is refused before its missile is looked up.
  if (o.is_destroyed()) return nullptr;
  auto* m = o.get<shelikmissile>();
  return m && !m->exploded ? m : nullptr;
}

void shot_effect(engine::world& w, const engine::prefab& p, glm::vec3 at) {
  // An unset prefab has no build function; the shot then shows no effect.
  if (!p.build) return;
  engine::object& e = w.instantiate(p, at, glm::quat(1, 0, 0, 0));
  w.destroy(e, ability_tune::shot_effect_life);
}

// Without an owner no event is emitted, as the event needs its world and unit id.
void report_shoot_down(const ai_movement* owner, const char* by, const std::string& kind) {
  if (!owner) return;
  owner->owner_world().events().emit("shoot_down",
                                     {{"by", by}, {"unit", owner->unit_id}, {"kind", kind}});
}

void report_divert(const ai_movement* owner, const char* by, const std::string& kind, glm::vec3 to) {
  if (!owner) return;
  owner->owner_world().events().emit(
      "divert", {{"by", by}, {"unit", owner->unit_id}, {"kind", kind}, {"to", {to.x, to.y, to.z}}});
}

}  // namespace game
