#include "game/battle/ambience/ambience_install.hpp"

#include <optional>

#include "engine/physics/collider.hpp"
#include "engine/ui/builders.hpp"
#include "engine/ui/ui_system.hpp"
#include "game/battle/ambience/ambience.hpp"
#include "game/battle/ambience/ambience_tunables.hpp"
#include "game/battle/ambience/drag_cam.hpp"
#include "game/battle/level/battle_hud.hpp"
#include "game/battle/level/battlefield_objects.hpp"

namespace game {

namespace {

// Applies the camera's post-processing on the first frame, after the settings have written a
// first run's defaults.
class battle_camera_setup : public engine::component {
public:
  engine::ref<battle_hud> hud;
  void on_start() override {
    if (auto* h = hud.get()) set_setting_cam(*h);
  }
};

// Where the player aims: the border's centre on the field, if the battle has a border.
std::optional<glm::vec3> aimed_at(engine::world& w, const battlefield_objects& field) {
  engine::object* border = field.marz.get();
  if (!border) return std::nullopt;
  glm::vec3 p = border->position();
  if (auto* physics = w.find_system<engine::physics_system>())
    if (auto ground = physics->collision().settings().ground_height) p.y = *ground;
  return p;
}

// The rig turns about the border's centre, not about the camera: turned about its own place the
// camera swings the whole field with the idle sway, the border by some 150 px from one side to
// the other at 1280x720, under the marker a player is placing there. Turned about the point
// aimed at, that point stays put on the screen and the field beyond it still sways. The pivot
// faces along the camera's line of sight to it, so the rig's yaw and pitch turn the view as
// seen from the camera (a drag right looks right) and move the border least; its rest is no
// turn, which the sway counts from.
void add_rig(engine::world& w, engine::object& cam, const battlefield_objects& field) {
  engine::object& pivot = w.create("cam_pivot", cam.parent());
  if (auto p = aimed_at(w, field)) {
    pivot.set_position(*p);
    pivot.look_at(*p + (*p - cam.position()));
  } else {
    pivot.set_position(cam.position());
    pivot.set_rotation(cam.rotation());
  }
  engine::object& rig = w.create("cam_rig", &pivot);
  cam.set_parent(&rig, true);
  auto& dc = rig.add<drag_cam>();
  dc.targetObject = rig.handle();
  dc.rotationSpeed = ambience_tune::rig_degrees_per_pixel;
  dc.maxAngleX = ambience_tune::rig_max_pitch;
  dc.maxAngleY = ambience_tune::rig_max_yaw;
  auto* ui = w.find_system<engine::ui_system>();
  if (!ui) return;
  engine::ref<drag_cam> h = dc.handle<drag_cam>();
  ui->set_world_handler([h](engine::pointer_phase phase, const engine::pointer_event& e) {
    auto* d = h.get();
    if (!d) return;
    if (phase == engine::pointer_phase::begin_drag) d->on_begin_drag(e);
    else if (phase == engine::pointer_phase::drag) d->on_drag(e);
    else if (phase == engine::pointer_phase::end_drag) d->on_end_drag(e);
  });
}

void add_fps_readout(engine::world& w) {
  auto* ui = w.find_system<engine::ui_system>();
  if (!ui) return;
  engine::object& canvas = ui->create_canvas("fps_canvas", 90);
  auto& t = engine::create_text(canvas, "txt_fps", "", 22.f, {160.f, 36.f});
  t.owner().get<engine::rect_transform>()->place({0.f, 1.f}, {0.f, 1.f}, {12.f, -8.f}, {160.f, 36.f});
  t.align = engine::text_align::left;
  t.direction = engine::base_direction::ltr;
  t.raycast_target = false;
  auto& fps = canvas.add<advanced_fps>();
  fps.txt = t.handle<engine::ui_text>();
}

}  // namespace

void install_battle_ambience(engine::world& w, const battlefield_objects& field, engine::ref<battle_hud> hud) {
  if (engine::object* cam = field.camera.get()) add_rig(w, *cam, field);
  else w.log().warning("ambience: the battle has no camera; no look-around rig");

  for (engine::object* o : {field.snow.get(), field.rain.get()})
    if (o) o->add<weather_ctrl>();

  if (engine::object* spawn = field.pos_missile_spawn.get()) {
    engine::object& lamp = w.create("lamp", spawn->parent());
    lamp.set_position(spawn->position() + glm::vec3(0, 3, 0));
    auto& l = lamp.add<engine::light>();
    // Intensities run 8 to 12, so the colour carries the brightness.
    l.look.color = {0.09f, 0.06f, 0.025f};
    l.look.range = ambience_tune::flicker_range;
    lamp.add<lightchanger>().mylight = l.handle<engine::light>();
  }
  add_fps_readout(w);
  w.create("battle_camera_setup").add<battle_camera_setup>().hud = std::move(hud);
}

}  // namespace game
