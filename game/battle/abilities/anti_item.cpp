/*
 * Runs an anti-air gun that switches between armed and disarmed on a repeating timer. A missile
 * entering the trigger volume while the gun is armed, unlocked and its unit alive is checked by
 * kind, then handed to the shoot task. That task aims, draws the tracer, destroys the missile and
 * holds target_lock through a short wait, so missiles entering meanwhile are ignored.
 */
#include "game/battle/abilities/anti_item.hpp"

#include <algorithm>

#include "engine/physics/collider.hpp"
#include "engine/render/render_system.hpp"
#include "game/battle/abilities/ability_tunables.hpp"
#include "game/battle/abilities/item_common.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/launch/shelikmissile.hpp"

namespace game {

// An empty list turns the two modes into opposites: with only_item_can set nothing is shot,
// without it everything is.
bool anti_item::may_destroy(const std::string& missile_kind) const {
  const bool listed = std::find(nm_selected.begin(), nm_selected.end(), missile_kind) != nm_selected.end();
  return only_item_can ? listed : !listed;
}

void anti_item::toggle_active() { anti_obj_active = !anti_obj_active; }

void anti_item::on_start() {
  repeat(&anti_item::toggle_active, ability_tune::item_toggle_first, ability_tune::item_toggle_period);
}

void anti_item::on_trigger_enter(const engine::trigger_contact& c) {
  if (!live_owner(my_ai) || target_lock || !anti_obj_active) return;
  shelikmissile* m = incoming_missile(c);
  if (!m || !may_destroy(m->uniqkey)) return;
  start_task(shoot(m->owner().handle()), "shoot");
}

namespace {

void aim_at(engine::object* base, engine::object* barrel, glm::vec3 at) {
  // The base turns about the vertical alone, while the barrel also tilts. A target straight above
  // leaves no flat direction to look along, so the base then keeps its heading.
  if (base) {
    glm::vec3 flat = at - base->position();
    flat.y = 0;
    if (glm::dot(flat, flat) > 1e-6f) base->look_at(base->position() + flat);
  }
  if (barrel) barrel->look_at(at);
}

void draw_tracer(engine::object* trace, engine::object* barrel, glm::vec3 at) {
  if (!trace) return;
  trace->set_active(true);
  if (auto* l = trace->get<engine::line_view>())
    l->line.points = {barrel ? barrel->position() : trace->position(), at};
}

}  // namespace

engine::task anti_item::shoot(engine::ref<engine::object> missile) {
  target_lock = true;
  engine::object* m = missile.get();
  const glm::vec3 at = m->position();
  // The position and kind are copied out first because the missile is destroyed before the report
  // that needs the kind.
  const std::string kind = m->get<shelikmissile>()->uniqkey;
  aim_at(base_anti_air.get(), loole_anti_air.get(), at);
  draw_tracer(trace.get(), loole_anti_air.get(), at);
  shot_effect(owner_world(), prefab_explode, at);
  // Shot down: it never explodes and hurts nobody.
  owner_world().destroy(*m);
  report_shoot_down(my_ai.get(), "anti_air", kind);
  co_await engine::seconds{ability_tune::gun_busy};
  if (auto* t = trace.get()) t->set_active(false);
  target_lock = false;
}

}  // namespace game
