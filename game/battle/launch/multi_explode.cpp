/*
 * Moves a sub-munition to its target point and, on touching an enemy it can hurt, deals damage and
 * replaces it with a ring of children one generation higher. Reaching the target point without
 * such contact just removes it. The `activate` flag limits each one to a single burst, and the
 * generation limit ends the chain.
 */
#include "game/battle/launch/multi_explode.hpp"

#include "engine/physics/collider.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/launch/launch_tunables.hpp"
#include "game/battle/launch/unit_effects.hpp"

namespace game {

multi_explode* create_submunition(engine::world& w, const engine::prefab& p, glm::vec3 at, glm::vec3 target,
                                  engine::ref<ai_movement> spare, const std::string& key) {
  engine::object& o = w.instantiate(p, at, glm::quat(1, 0, 0, 0));
  auto* m = o.get<multi_explode>();
  assert(m && "a sub-munition template carries multi_explode");
  m->first_enemy = spare;
  m->uniqkey = key;
  m->target_pos = target;
  return m;
}

void multi_explode::on_update() {
  engine::object& o = owner();
  if (glm::distance(o.position(), target_pos) < launch_tune::arrive_distance) {
    owner_world().destroy(o);
    return;
  }
  fly_toward(o, target_pos, speed * float(owner_world().clock().delta()));
}

void multi_explode::on_trigger_enter(const engine::trigger_contact& c) {
  if (activate) return;
  ai_movement* u = live_enemy(c.other);
  // The spared unit is the one whose hit created this piece; it stands at the centre of the ring
  // and would otherwise be struck at once.
  if (!u || u == first_enemy.get()) return;
  // A unit the hit cannot hurt is passed by: bursting on it would chain between two such
  // units for as long as they stand together.
  if (!can_hurt(*u, damage, uniqkey)) return;
  burst(*u);
}

void multi_explode::burst(ai_movement& hit) {
  // Set before any damage is dealt, so a further contact before the object is removed cannot burst
  // it again.
  activate = true;
  engine::world& w = owner_world();
  engine::ref<ai_movement> spared = hit.handle<ai_movement>();
  // The id and handle are taken before the damage, which may destroy or replace the unit.
  const int hit_id = hit.unit_id;
  hit.take_damage(damage, uniqkey);
  const glm::vec3 at = owner().position();
  // With a limit of 3, generations 0 and 1 split and generation 2 only deals its damage.
  const bool may_split = generation + 1 < launch_tune::max_submunition_generations;
  const int n = may_split && prefab_multi_explode.build ? number_multi : 0;
  for (int i = 0; i < n; ++i) {
    const glm::vec3 target = ring_point(at, launch_tune::scatter_distance, i, n, launch_tune::scatter_height);
    multi_explode* child = create_submunition(w, prefab_multi_explode, at, target, spared, uniqkey);
    child->generation = generation + 1;
  }
  w.events().emit("explosion", {{"kind", uniqkey}, {"by", "submunition"}, {"point", {at.x, at.y, at.z}},
                                {"units", {hit_id}}, {"submunitions", n}, {"generation", generation}});
  w.destroy(owner());
}

}  // namespace game
