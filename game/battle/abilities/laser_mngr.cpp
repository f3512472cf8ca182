/*
 * A carried laser that a repeating toggle arms and disarms. A listed missile that enters while it
 * is armed and its carrier lives is destroyed and reported, and a task shows the beam for a
 * moment. Only entry is tested: a missile that came in while the laser was off is not looked at
 * again for staying.
 */
#include "game/battle/abilities/laser_mngr.hpp"

#include <algorithm>

#include "engine/physics/collider.hpp"
#include "engine/render/render_system.hpp"
#include "game/battle/abilities/ability_tunables.hpp"
#include "game/battle/abilities/item_common.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/launch/shelikmissile.hpp"

namespace game {

void laser_mngr::toggle_active() { laser_active = !laser_active; }

void laser_mngr::on_start() {
  repeat(&laser_mngr::toggle_active, ability_tune::item_toggle_first, ability_tune::item_toggle_period);
}

void laser_mngr::on_trigger_enter(const engine::trigger_contact& c) {
  if (!live_owner(my_ai) || !laser_active) return;
  shelikmissile* m = incoming_missile(c);
  if (!m || std::find(item_can_destroy.begin(), item_can_destroy.end(), m->uniqkey) == item_can_destroy.end())
    return;
  // Copied before the missile is destroyed, since the beam still needs the point afterwards.
  const glm::vec3 at = m->owner().position();
  if (auto* barrel = loole_laser.get()) barrel->look_at(at);
  shot_effect(owner_world(), prefab_explode, at);
  report_shoot_down(my_ai.get(), "laser", m->uniqkey);
  owner_world().destroy(m->owner());
  start_task(beam(at), "beam");
}

engine::task laser_mngr::beam(glm::vec3 at) {
  if (auto* l = laser_render.get()) {
    engine::object* from = laser_start.get();
    l->line.points = {from ? from->position() : owner().position(), at};
    l->set_enabled(true);
  }
  co_await engine::seconds{ability_tune::laser_beam_time};
  // Fetched again because the line view may have gone during the wait.
  if (auto* l = laser_render.get()) l->set_enabled(false);
}

}  // namespace game
