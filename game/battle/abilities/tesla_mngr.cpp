/*
 * Speeds up nearby enemy units in periodic passes. Each zap searches a sphere around the tower,
 * filters the hits by tag and by boostable, calls tesla_action on the rest and draws an arc to
 * them. The teslaspeedchanged flag set by tesla_action is what limits a unit to one boost, across
 * passes and across towers.
 */
#include "game/battle/abilities/tesla_mngr.hpp"

#include <algorithm>

#include "engine/physics/collider.hpp"
#include "engine/render/render_system.hpp"
#include "game/battle/abilities/ability_tunables.hpp"
#include "game/battle/abilities/item_common.hpp"
#include "game/battle/level/ai_movement.hpp"

namespace game {

void tesla_mngr::on_start() {
  repeat(&tesla_mngr::zap, ability_tune::tesla_first, ability_tune::tesla_period);
}

namespace {

bool boostable(const ai_movement& u) {
  return !u.flags.is_ambulance && !u.flags.is_tesla && u.alive() && !u.teslaspeedchanged;
}

}  // namespace

void tesla_mngr::zap() {
  if (!live_owner(my_ai)) {
    // The repeat is cancelled, not just skipped, so a dead owner's tower costs no further calls.
    cancel_repeat(&tesla_mngr::zap);
    return;
  }
  auto* physics = owner_world().find_system<engine::physics_system>();
  if (!physics) return;
  const glm::vec3 at = owner().position();
  for (engine::collider* c : physics->overlap_sphere(at, radius, engine::layer_bit(0))) {
    engine::object& o = c->owner();
    if (o.tag != "enemy") continue;
    auto* u = o.get<ai_movement>();
    // A unit sped up by an earlier collider of this pass has its flag set already.
    if (!u || !boostable(*u)) continue;
    u->tesla_action();
    draw_arc(o.position());
  }
}

void tesla_mngr::draw_arc(glm::vec3 to) {
  if (!prefab_electric.build) return;
  const glm::vec3 from = owner().position();
  engine::world& w = owner_world();
  engine::object& arc = w.instantiate(prefab_electric, from, owner().rotation());
  const glm::vec3 d = to - from;
  if (auto* e = arc.get<engine::particle_emitter>()) {
    e->settings.shape = engine::emitter_shape::edge;
    // Half the distance, because the emitter is centred midway: for a unit 8 away the edge reaches
    // 4 to either side of a centre 4 from the tower.
    e->settings.radius = glm::length(d) * 0.5f;
  }
  // The length test that follows guards look_at, as two nearly equal points give no direction to
  // face.
  arc.set_position(from + d * 0.5f);
  // The edge runs along the arc's local X: face the unit, then turn a quarter.
  if (glm::dot(d, d) > 1e-6f) arc.look_at(to);
  arc.local_rotation = arc.local_rotation * glm::angleAxis(glm::half_pi<float>(), glm::vec3(0, 1, 0));
  if (auto* l = arc.get<engine::line_view>()) l->line.points = {from, to};
  w.destroy(arc, ability_tune::arc_life);
}

}  // namespace game
