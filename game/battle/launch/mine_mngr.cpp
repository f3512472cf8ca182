/*
 * Blinks a mine until a live unit enters its trigger, then turns that contact into one explosion:
 * effects first, then damage to enemies in the radius, then an event listing them. The mine's own
 * removal comes last.
 */
#include "game/battle/launch/mine_mngr.hpp"

#include "engine/physics/collider.hpp"
#include "engine/render/render_system.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/launch/launch_tunables.hpp"
#include "game/battle/launch/unit_effects.hpp"

namespace game {

void mine_mngr::on_start() {
  // The renderer's materials are already this mine's own copy, so blinking one mine leaves the
  // others alone.
  repeat(&mine_mngr::blink, launch_tune::mine_blink_first, launch_tune::mine_blink_period);
}

void mine_mngr::blink() {
  // The first flip comes after 1 s and the next ones 1 s apart, so a full on-off cycle takes 2 s.
  activated = !activated;
  if (auto* r = mymeshrender.get())
    for (auto& m : r->materials) m.emission_enabled = activated;
}

void mine_mngr::on_trigger_enter(const engine::trigger_contact& c) {
  if (exploded || !c.other || !live_unit(&c.other->owner())) return;
  explode();
}

void mine_mngr::explode() {
  // Set before anything else, so a further contact that arrives while the mine still exists cannot
  // set it off again.
  exploded = true;
  engine::world& w = owner_world();
  const glm::vec3 at = owner().position();
  if (!is_sea_mode && decal.build) {
    engine::object& d = w.instantiate(decal, {at.x, launch_tune::crater_height, at.z}, glm::quat(1, 0, 0, 0));
    d.local_scale = scaledecal;
    w.destroy(d, launch_tune::crater_lifetime);
  }
  if (prefab_explode.build)
    w.destroy(w.instantiate(prefab_explode, at, glm::quat(1, 0, 0, 0)), launch_tune::mine_blast_lifetime);
  nlohmann::ordered_json hit = nlohmann::ordered_json::array();
  if (auto* physics = w.find_system<engine::physics_system>())
    for (engine::collider* c : physics->overlap_sphere(at, radius)) {
      engine::object& o = c->owner();
      auto* u = o.tag == "enemy" && !o.is_destroyed() ? o.get<ai_movement>() : nullptr;
      if (!u) continue;
      // Noted before the damage is dealt, so units killed by this blast are listed too.
      hit.push_back(u->unit_id);
      u->take_damage(damage, keyitem);
    }
  w.events().emit("explosion", {{"kind", keyitem}, {"by", "mine"}, {"point", {at.x, at.y, at.z}}, {"units", hit}});
  w.destroy(owner());
}

}  // namespace game
