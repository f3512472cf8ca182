/*
 * Builds a fixed showcase of rendering features, with the render system as its one hard
 * requirement. The camera is placed first because the labels and world-space bars are turned
 * toward its position once, while the tanks are built. The ground mesh and the tanks' starting
 * heights come from the same height function. The overlay panel is left out when there is no UI
 * system, and the rest still stands.
 */
#include "game/scenes/demo_scene.hpp"

#include <cmath>

#include "engine/core/mover.hpp"
#include "engine/render/low_poly_models.hpp"
#include "engine/render/render_system.hpp"
#include "engine/ui/builders.hpp"
#include "engine/ui/ui_system.hpp"

namespace game {

namespace {

using engine::object;
using engine::vec3;

// Tank i stands in column i % 20 and row i / 20, so x runs from -57 to 57 and z from -30 to 33.
constexpr int k_columns = 20;
constexpr int k_rows = 15;  // 300 tanks

engine::material paint(glm::vec4 c) {
  engine::material m;
  m.base_color = c;
  return m;
}

// Stays within 0.6 either side of zero. The ground mesh and the tank placement both use it, so a
// change here moves both together.
float hills(float x, float z) { return 0.6f * std::sin(x * 0.08f) * std::cos(z * 0.11f); }

void build_field(engine::world& w, engine::render_system& r) {
  engine::plane_options ground;
  ground.size = {180.f, 120.f};
  // 180 by 120 units in 45 by 30 cells gives squares 4 units wide, fine enough to follow hills
  // whose waves are about 79 units long in x and 57 in z.
  ground.cells_x = 45;
  ground.cells_z = 30;
  ground.height = hills;
  ground.color = [](glm::vec3 c, glm::vec3) {
    // The sine is shifted into 0 to 1, so green runs from 0.52 to 0.58 in soft diagonal stripes.
    float band = 0.5f + 0.5f * std::sin(c.x * 0.05f + c.z * 0.07f);
    return glm::vec4(0.34f + 0.08f * band, 0.52f + 0.06f * band, 0.26f, 1.f);
  };
  object& field = w.create("field");
  auto& fm = field.add<engine::mesh_renderer>();
  fm.mesh = r.register_mesh("demo_ground", engine::make_plane(ground));
  // White, so that the colours computed for the ground are not tinted.
  fm.materials = {paint(glm::vec4(1.f))};

  engine::plane_options river;
  river.size = {180.f, 14.f};
  object& water = w.create("river");
  // Centred on z = 38 and 14 deep, the river covers z from 31 to 45, just ahead of the tanks'
  // direction of travel.
  water.local_position = {0, 0.35f, 38};
  auto& wm = water.add<engine::mesh_renderer>();
  wm.mesh = r.register_mesh("demo_river", engine::make_plane(river));
  engine::material blue = paint({0.18f, 0.42f, 0.62f, 0.9f});
  blue.specular = 0.8f;
  blue.shininess = 64.f;
  wm.materials = {blue};
}

// Turns a world canvas toward the camera the way the battle does: +Z at the camera, and an x
// scale of -1 so the picture is not mirrored. Without the -1 it reads right as well (the UI
// flips a canvas that would show the camera a mirror image); the demonstration shows both.
void face(object& world_canvas, vec3 camera_at, bool game_habit) {
  world_canvas.look_at(camera_at);
  // Replaces the x scale instead of multiplying it, so calling this again does not flip the canvas
  // back.
  world_canvas.local_scale.x = game_habit ? -1.f : 1.f;
}

void build_tanks(engine::world& w, engine::render_system& r, vec3 camera_at) {
  // Registered once, before the loop; the tanks share this one handle.
  engine::mesh_handle tank = r.register_mesh("demo_tank", engine::make_tank_model());
  engine::material glow = paint(glm::vec4(1.f));
  glow.emission = {1.f, 0.6f, 0.2f};
  glow.emission_enabled = true;
  std::vector<engine::material> looks = {paint({0.55f, 0.5f, 0.32f, 1}), paint({0.2f, 0.2f, 0.22f, 1}), glow};
  for (int i = 0; i < k_columns * k_rows; ++i) {
    object& t = w.create("tank");
    float x = -57.f + 6.f * float(i % k_columns);
    float z = -30.f + 4.5f * float(i / k_columns);
    // The height is sampled for the starting spot only, and the velocity below has no vertical
    // part.
    t.local_position = {x, hills(x, z), z};
    // Models face -Z; the column drives toward +Z, the river.
    t.local_rotation = glm::angleAxis(glm::pi<float>(), vec3(0, 1, 0));
    auto& m = t.add<engine::mesh_renderer>();
    m.mesh = tank;
    m.materials = looks;
    t.add<engine::mover>().velocity = {0, 0, 1.2f};
    // Tank 29 is column 9 of row 1, at x = -3 and z = -25.5, near the middle of the camera's view.
    if (i == 29) {
      auto& score = engine::create_world_label(t, "score", "+۲۵۰", 72.f, {300.f, 110.f}, 0.035f, {0, 5.f, 0});
      score.color = {1.f, 0.86f, 0.3f, 1.f};
      face(*score.owner().parent(), camera_at, true);  // the label canvas holds the text
    }
    // Spreads the bars between 0.25 and just under 1 without random numbers, so each run looks the
    // same: tank 10 gives 370 % 100 = 70 and a health of 0.775, tank 14 gives 18 and 0.385.
    const float health = 0.25f + 0.75f * float((i * 37) % 100) / 100.f;
    // Multiples of 46 are multiples of 23 too, so this test must come first. It takes tanks 0, 46,
    // 92 and so on up to 276, plus 10 and 14; the branch below is left with the odd multiples of
    // 23, from 23 to 299.
    if (i % 46 == 0 || i == 10 || i == 14) {
      // World-space bars stand in the field: a hill or a tank in front hides them.
      object& bar = engine::create_world_bar(t, "health", {220.f, 28.f}, 0.01f, {0, 3.f, 0}, {0.05f, 0.05f, 0.05f, 0.8f},
                                             {0.3f, 0.9f, 0.3f, 1.f}, 3.f);
      engine::set_world_bar_fill(bar, health);
      // Alternates the two ways of facing: tanks 0, 10, 14 and 92 get the x scale of -1, tanks 46
      // and 138 get 1.
      face(bar, camera_at, (i / 46) % 2 == 0);
    } else if (i % 23 == 0) {
      auto& bar = t.add<engine::bar_view>();
      bar.look.fill = health;
      // The same size as the world-space bars, whose 220 by 28 at a scale of 0.01 comes to 2.2 by
      // 0.28, so the two kinds can be compared side by side.
      bar.look.size = {2.2f, 0.28f};
      bar.offset = {0, 3.f, 0};
    }
  }
}

void build_effects(engine::world& w) {
  object& wreck = w.create("burning_wreck");
  wreck.local_position = {22, 0.5f, 18};
  auto& fire = wreck.add<engine::particle_emitter>();
  // 60 particles a second living 0.9 seconds keep about 54 alive; the smoke below, at 25 a second
  // for 4 seconds, keeps about 100.
  fire.settings.rate = 60;
  fire.settings.lifetime = 0.9f;
  fire.settings.start_speed = 3.f;
  fire.settings.start_size = 1.4f;
  fire.settings.end_size = 0.3f;
  fire.settings.start_color = {1.f, 0.75f, 0.3f, 1.f};
  // Zero alpha at the end fades a particle out instead of letting it vanish at once.
  fire.settings.end_color = {0.9f, 0.2f, 0.05f, 0.f};
  fire.settings.spread_degrees = 18;
  // A child of the wreck, so its position is relative and the smoke moves with the wreck if that
  // is moved.
  object& smoke_at = w.create("smoke", &wreck);
  smoke_at.local_position = {0, 2.f, 0};
  auto& smoke = smoke_at.add<engine::particle_emitter>();
  smoke.seed = 7;
  smoke.settings.rate = 25;
  smoke.settings.lifetime = 4.f;
  smoke.settings.start_speed = 2.f;
  smoke.settings.start_size = 2.f;
  smoke.settings.end_size = 7.f;
  smoke.settings.start_color = {0.25f, 0.24f, 0.23f, 0.5f};
  smoke.settings.end_color = {0.6f, 0.6f, 0.6f, 0.f};
  // This pull points sideways and up, so the smoke leans toward +x and keeps rising as it ages.
  smoke.settings.gravity = {1.2f, 0.5f, 0.f};
  smoke.settings.blend = engine::blend_mode::alpha;
  auto& lamp = wreck.add<engine::light>();
  lamp.look.range = 18;
  lamp.look.intensity = 2.5f;

  object& arc = w.create("tesla_arc");
  auto& line = arc.add<engine::line_view>();
  for (int i = 0; i <= 12; ++i) {
    float t = float(i) / 12.f;
    // Odd points are pushed out by 0.8 and even ones back by 0.6, scaled by a sine that is zero at
    // both ends, so the arc starts and finishes cleanly at height 6. The middle point, i = 6,
    // lands at x = -20, y = 6 + 3 - 0.6 = 8.4 and z = 21.4.
    float jag = (i % 2 ? 0.8f : -0.6f) * std::sin(t * glm::pi<float>());
    line.line.points.push_back({-30.f + 20.f * t, 6.f + 3.f * std::sin(t * glm::pi<float>()) + jag, 22.f + jag});
  }
  line.line.width = 0.35f;
  line.line.color = {0.55f, 0.8f, 1.f, 1.f};
}

void build_panel(engine::world& w) {
  auto* ui = w.find_system<engine::ui_system>();
  if (!ui) return;
  object& canvas = ui->create_canvas("demo_canvas");
  auto& panel = engine::create_image(canvas, "demo_panel", {760.f, 300.f}, {0.05f, 0.08f, 0.12f, 0.78f});
  // Hung from the panel's right-hand corner, 40 units in from both edges. Inside it the rows start
  // at 30, 125 and 205 and end at 110, 195 and 275, within the height of 300; a taller row needs
  // the later offsets moved.
  panel.owner().get<engine::rect_transform>()->place({1, 0}, {1, 0}, {-40.f, 40.f}, {760.f, 300.f});
  auto& title = engine::create_text(panel.owner(), "demo_title", "شروع عملیات -ماموریت: ۱۳", 46.f, {700.f, 80.f});
  title.owner().get<engine::rect_transform>()->place({0.5f, 0}, {0.5f, 0}, {0, 30.f}, {700.f, 80.f});
  title.color = {1.f, 0.86f, 0.35f, 1.f};
  auto& line = engine::create_text(panel.owner(), "demo_message", "تعداد کافی نیست به فروشگاه مراجعه کنید", 36.f,
                                   {700.f, 70.f});
  line.owner().get<engine::rect_transform>()->place({0.5f, 0}, {0.5f, 0}, {0, 125.f}, {700.f, 70.f});
  auto& button = engine::create_button(panel.owner(), "demo_button", "ادامه", {260.f, 70.f}, 32.f);
  button.owner().get<engine::rect_transform>()->place({0.5f, 0}, {0.5f, 0}, {0, 205.f}, {260.f, 70.f});
}

}  // namespace

void build_demo_scene(engine::world& w) {
  auto* r = w.find_system<engine::render_system>();
  if (!r) {
    w.log().error("the demonstration scene needs the render system");
    return;
  }
  r->scene().env.sun.direction = {-0.45f, -1.f, 0.35f};
  object& eye = w.create("camera");
  eye.local_position = {0, 38, -62};
  eye.look_at({0, 0, 8});
  eye.add<engine::camera>().fov_y_degrees = 50;
  build_field(w, *r);
  build_tanks(w, *r, eye.local_position);
  build_effects(w);
  build_panel(w);
}

}  // namespace game
