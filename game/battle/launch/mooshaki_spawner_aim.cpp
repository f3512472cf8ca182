// Aiming: the ray from the battle camera through the pointer, and where the marker and the
// target go for each kind.
#include "engine/physics/collider.hpp"
#include "engine/render/render_system.hpp"
#include "engine/ui/ui_system.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/launch/launch_tunables.hpp"
#include "game/battle/launch/launcher_bar.hpp"
#include "game/battle/launch/mooshaki_spawner.hpp"

namespace game {

namespace {
std::optional<engine::ray> pointer_ray(engine::object* cam_obj, engine::ui_system* ui, glm::vec2 screen) {
  auto* cam = cam_obj ? cam_obj->get<engine::camera>() : nullptr;
  if (!cam || !ui) return std::nullopt;
  const glm::ivec2 size = ui->screen_size();
  return engine::screen_ray(cam->params(size), screen.x, screen.y,
                            engine::viewport{0, 0, float(size.x), float(size.y)});
}
}  // namespace

void mooshaki_spawner::aim(glm::vec2 screen) {
  engine::world& w = owner_world();
  mousepos = {screen.x, screen.y, 0.f};
  // Until the ray finds the field the marker sits at the pointer's pixels taken as a place.
  if (auto* m = selecter_obj.get()) m->set_position(mousepos);
  auto* physics = w.find_system<engine::physics_system>();
  auto* bar = myui.get();
  auto r = pointer_ray(mycam.get(), bar ? bar->ui() : nullptr, screen);
  if (!physics || !r) return;
  engine::layer_mask mask = physics->mask({"ground", "water"});
  if (is_follower) mask |= physics->mask({"Default"});
  auto hit = physics->raycast(r->origin, r->direction, std::min(r->length, launch_tune::aim_ray_length), mask);
  if (!hit) return;
  place(hit->point, hit->hit_object);
}

// The look-around rig moves the camera while the pointer is held still (its idle sway goes on
// under a launcher's drag), and a held pointer sends no events: the marker would stay on the
// ground the pointer left. Aimed again each frame, after the rig moved, it stays under it.
void mooshaki_spawner::on_late_update() {
  if (aiming) aim(glm::vec2(mousepos));
}

void mooshaki_spawner::place(glm::vec3 p, engine::object* hit_object) {
  using namespace launch_tune;
  glm::vec3 marker{p.x, marker_height, p.z};
  if (is_aircraft && must_lock_selector) {
    marker.z = strike_line_z;
    target = {p.x, p.y, strike_line_z};
  } else if (is_ajdar && !is_aircraft) {
    target = {torpedo_end_xy.x, torpedo_end_xy.y, p.z};
  } else {
    target = p;
  }
  engine::object* m = selecter_obj.get();
  if (m) m->set_position(marker);
  if (is_ajdar && !is_aircraft) {
    canset = true;
    return;
  }
  if (is_follower) {
    auto* u = hit_object ? hit_object->get<ai_movement>() : nullptr;
    if (u && !u->gone()) {
      selected_item = hit_object->handle();
      if (m) m->set_position(hit_object->position());
    } else {
      selected_item = {};
    }
  }
  canset = true;
}

}  // namespace game
