/*
 * Turns a battlefield layout into live objects and returns handles to them. build_battlefield
 * calls the makers in turn under one root; the navigation mesh comes before the blockers, because
 * building it yields the obstacle ids they hold. The render, physics and navigation systems are
 * looked up where needed, and the work that depends on a missing one is skipped. During play,
 * blockers switch their obstacles in the mesh, and the sun object copies its state to the renderer
 * at each late update.
 */
#include "game/battle/level/battlefield_objects.hpp"

#include <cmath>

#include "engine/core/mover.hpp"
#include "engine/nav/nav_agent.hpp"
#include "engine/physics/collider.hpp"
#include "engine/render/render_system.hpp"
#include "game/battle/field/enemy_models.hpp"
#include "game/battle/level/marzmanager.hpp"

namespace game {

namespace {

// The position is in world space even for a child: marz_look is given the same border centre as
// its parent marz, not an offset from it.
engine::object& node(engine::world& w, engine::object& parent, const std::string& name, glm::vec3 at) {
  engine::object& o = w.create(name, &parent);
  o.set_position(at);
  return o;
}

// Without a render system the object simply stays without a renderer, so the rest of the
// battlefield can still be built.
void add_mesh(engine::world& w, engine::object& o, const std::string& mesh_name,
              const engine::mesh_data& mesh, glm::vec4 colour, bool transparent = false) {
  auto* render = w.find_system<engine::render_system>();
  if (!render) return;
  auto& r = o.add<engine::mesh_renderer>();
  // The name stands for the mesh, so different meshes need different names: ground parts carry
  // their ground and area numbers, while the five clouds share one name for one shape.
  r.mesh = render->register_mesh(mesh_name, mesh);
  engine::material m;
  m.base_color = colour;
  m.transparent = transparent;
  r.materials = {m};
}

engine::collider& trigger_box(engine::object& o, glm::vec3 size) {
  auto& c = o.add<engine::collider>();
  engine::box_shape b;
  // Callers pass full sizes and the box wants half of them: a side of 20 becomes 10 each way from
  // the centre.
  b.half_extents = size * 0.5f;
  c.geometry = b;
  c.is_trigger = true;
  // Added to a live object, the collider is already in the world with its default shape.
  c.refresh();
  return c;
}

// Adds a flat rectangle as two triangles; the area's 2D y is world z. The corner order matters:
// from corner 0 the edges run along +z and then towards +x, which gives a normal pointing up. The
// area name must be one that make_nav has defined.
void add_rect(engine::nav_mesh_builder& b, const layout_area& a) {
  const std::array<glm::vec3, 4> v{glm::vec3{a.min.x, a.y, a.min.y}, glm::vec3{a.min.x, a.y, a.max.y},
                                   glm::vec3{a.max.x, a.y, a.max.y}, glm::vec3{a.max.x, a.y, a.min.y}};
  const std::array<std::uint32_t, 6> i{0, 1, 2, 0, 2, 3};
  b.add_triangles(v, i, a.area);
}

// Builds one object per ground with a child plane for each area, so that switching the parent
// concerns the ground as a whole.
engine::object& make_ground(engine::world& w, engine::object& root, const layout_ground& g, size_t index) {
  engine::object& o = node(w, root, "ground_" + g.name, {0, 0, 0});
  const glm::vec4 colour = parse_colour(g.colour);
  for (size_t k = 0; k < g.areas.size(); ++k) {
    const auto& a = g.areas[k];
    engine::plane_options p;
    p.size = a.max - a.min;
    // Cells are about 8 units wide to match the colour bands, with at least one per side: 100
    // units give 12 cells, and 5 units would give 0 and are raised to 1.
    p.cells_x = std::max(1, int(p.size.x / 8));
    p.cells_z = std::max(1, int(p.size.y / 8));
    const bool water = a.area == "water";
    // A sea ground's colour is its water; its banks are sand.
    const glm::vec4 tint = water ? colour : g.sea ? glm::vec4(0.76f, 0.7f, 0.52f, 1.f) : colour;
    p.color = [tint](glm::vec3 c, glm::vec3) {
      // Makes a checkerboard of 8-unit squares at 0.96 or full brightness. At x 12, z 3 the
      // indices 1 and 0 add up to odd, giving 1.0; at z -3 they are 1 and -1, even, giving 0.96.
      // Using floor keeps the squares equal in size across zero, where a plain cast would join two
      // of them.
      float band = 0.96f + 0.04f * float((int(std::floor(c.x / 8)) + int(std::floor(c.z / 8))) & 1);
      return glm::vec4(glm::vec3(tint) * band, 1.f);
    };
    engine::object& part = node(w, o, "area", {(a.min.x + a.max.x) * 0.5f, a.y, (a.min.y + a.max.y) * 0.5f});
    // The renderer's colour stays white because the tint is already in the plane's own colours.
    add_mesh(w, part, "ground_" + std::to_string(index) + "_" + std::to_string(k), engine::make_plane(p),
             glm::vec4(1.f));
  }
  return o;
}

// Builds the mesh from one ground only, with an obstacle for each blocker. The ids are appended in
// the layout's blocker order, which make_blockers relies on.
std::unique_ptr<engine::nav_mesh> make_nav(const battlefield_layout& l, int nav_ground,
                                           std::vector<engine::nav_obstacle_id>& ids) {
  engine::nav_build_settings s;
  s.cell_size = l.nav_cell_size;
  engine::nav_mesh_builder b(s);
  b.define_area("ground");
  b.define_area("water");
  // A ground number outside the layout falls back to ground 0. With no grounds at all, the next
  // check adds no surface.
  size_t g = nav_ground >= 0 && size_t(nav_ground) < l.grounds.size() ? size_t(nav_ground) : 0;
  if (g < l.grounds.size())
    for (const auto& a : l.grounds[g].areas) add_rect(b, a);
  for (const auto& blk : l.blockers)
    ids.push_back(b.add_obstacle(engine::nav_box{blk.center, blk.size * 0.5f}));
  return b.build();
}

// Handles are appended in layout order, so an index into the result is also an index into the
// layout's points.
void make_points(engine::world& w, engine::object& root, const std::vector<glm::vec3>& pts, const char* name,
                 std::vector<engine::ref<engine::object>>& out) {
  for (size_t i = 0; i < pts.size(); ++i) out.push_back(node(w, root, name + std::to_string(i), pts[i]).handle());
}

void make_lanes(engine::world& w, engine::object& root, const battlefield_layout& l) {
  // Lane i joins spawn point i to target point i, and points without a partner get none: 5 and 4
  // points make 4 lanes.
  for (size_t i = 0; i < l.spawn_points.size() && i < l.target_points.size(); ++i) {
    engine::object& lane = node(w, root, "lane" + std::to_string(i), {0, 0, 0});
    auto& v = lane.add<engine::line_view>();
    // Raised by 0.05 so that the line does not flicker against ground at the same height.
    v.line.points = {l.spawn_points[i] + glm::vec3(0, 0.05f, 0), l.target_points[i] + glm::vec3(0, 0.05f, 0)};
    v.line.width = 3.f;
    v.line.color = {0.35f, 0.3f, 0.22f, 0.5f};
    v.line.blend = engine::blend_mode::alpha;
  }
}

void make_volumes(engine::world& w, engine::object& root, const battlefield_layout& l, battlefield_objects& out) {
  engine::object& marz = node(w, root, "marz", l.border.center);
  trigger_box(marz, l.border.size);
  auto& border = marz.add<marzmanager>();
  border.maxenemycount = l.maxenemycount;
  // The visible zone is a separate flat box, 0.3 high, so the trigger keeps the border's full
  // height while the look stays low.
  engine::object& look = node(w, marz, "marz_look", l.border.center);
  add_mesh(w, look, "marz_zone", engine::make_box({l.border.size.x, 0.3f, l.border.size.z}),
           {0.9f, 0.15f, 0.1f, 0.45f}, true);
  out.marz = marz.handle();
  out.border = border.handle<marzmanager>();
  engine::object& end = node(w, root, "destroy_at_end", l.end_volume.center);
  trigger_box(end, l.end_volume.size);
  end.add<destroy_at_end>();
  out.end_volume = end.handle();
  engine::object& back = node(w, root, "destroy_at_end_retreat", l.end_volume_retreat.center);
  trigger_box(back, l.end_volume_retreat.size);
  back.add<destroy_at_end>();
  // Only the reversed modes switch it on: the normal spawn points lie beyond it.
  back.set_active(false);
  out.end_volume_retreat = back.handle();
}

void make_blockers(engine::world& w, engine::object& root, const battlefield_layout& l,
                   const std::vector<engine::nav_obstacle_id>& ids, battlefield_objects& out) {
  // Also bounded by the ids: without a navigation system the list is empty and no blockers are
  // made, so a blocker does not appear without an obstacle behind it.
  for (size_t i = 0; i < l.blockers.size() && i < ids.size(); ++i) {
    engine::object& b = node(w, root, "navmeshblocker" + std::to_string(i), l.blockers[i].center);
    add_mesh(w, b, "blocker_" + std::to_string(i), engine::make_box(l.blockers[i].size), {0.45f, 0.42f, 0.38f, 1.f});
    // The id is what ties this object to its obstacle; apply passes it back to the mesh.
    b.add<navmesh_blocker>().obstacle = ids[i];
    out.blockers.push_back(b.handle());
  }
}

// Speed times lifetime sets how far a particle falls: rain covers 25 x 1.4 = 35 units and snow 2 x
// 16 = 32. Rate times lifetime sets how many are alive at once, about 560 for rain and 2400 for
// snow, so raising a lifetime also raises the load.
engine::particle_settings weather(bool rain) {
  engine::particle_settings s;
  s.rate = rain ? 400.f : 150.f;
  s.lifetime = rain ? 1.4f : 16.f;  // long enough to reach the ground
  s.start_speed = rain ? 25.f : 2.f;
  s.direction = {0, -1, 0};
  s.spread_degrees = rain ? 3.f : 20.f;
  s.shape = engine::emitter_shape::edge;
  s.radius = 60.f;
  s.start_size = rain ? 0.12f : 0.3f;
  s.end_size = s.start_size;
  s.start_color = rain ? glm::vec4(0.7f, 0.75f, 0.85f, 0.6f) : glm::vec4(1.f);
  s.blend = engine::blend_mode::alpha;
  return s;
}

void make_sky(engine::world& w, engine::object& root, const battlefield_layout& l, battlefield_objects& out) {
  engine::object& snow = node(w, root, "snow", l.weather_center);
  snow.add<engine::particle_emitter>().settings = weather(false);
  // Snow and rain are built switched off; the director's weather check turns them on by ground and
  // effect setting.
  snow.set_active(false);
  out.snow = snow.handle();
  engine::object& rain = node(w, root, "rain", l.weather_center);
  rain.add<engine::particle_emitter>().settings = weather(true);
  rain.set_active(false);
  out.rain = rain.handle();
  engine::object& abr = node(w, root, "abr", l.weather_center + glm::vec3(0, 40, 0));
  for (int i = 0; i < 5; ++i) {
    // The remainders scatter the five clouds without random numbers: cloud 0 sits at offset (-50,
    // 40, 20), cloud 1 at (-25, 43, 32) and cloud 4 at (50, 40, 32).
    engine::object& c = node(w, abr, "cloud" + std::to_string(i),
                             l.weather_center + glm::vec3(-50 + 25 * i, 40 + 3 * (i % 2), 20 + 12 * (i % 3)));
    add_mesh(w, c, "cloud_puff", engine::make_sphere(6.f, 8, 5), {1, 1, 1, 0.8f}, true);
    // Flattens the sphere of radius 6 into a puff reaching 9.6, 3 and 6 units from its centre.
    c.local_scale = {1.6f, 0.5f, 1.f};
  }
  out.abr = abr.handle();
}

void make_flare(engine::world& w, engine::object& root, const battlefield_layout& l, battlefield_objects& out) {
  engine::object& f = node(w, root, "monavar", l.flare_start);
  f.add<engine::mover>();
  auto& glow = f.add<engine::light>();
  glow.look.color = {1.f, 0.9f, 0.6f};
  glow.look.intensity = 3.f;
  glow.look.range = 40.f;
  add_mesh(w, f, "flare", engine::make_sphere(0.8f, 8, 5), {1.f, 0.95f, 0.7f, 1.f});
  // Stays off until night mode switches it on; the mover is there to carry it.
  f.set_active(false);
  out.monavar = f.handle();
  engine::object& end = node(w, root, "endmonavar", l.flare_end_volume.center);
  // The end volume is recognised by this tag, so the text must match what other code looks for.
  end.tag = "endmonavar";
  trigger_box(end, l.flare_end_volume.size);
  out.endmonavar = end.handle();
}

void make_view(engine::world& w, engine::object& root, const battlefield_layout& l, battlefield_objects& out) {
  engine::object& sun = node(w, root, "mylight", {0, 50, 0});
  // Only the rotation counts: looking at a point one sun_direction away makes forward equal that
  // direction, which directional_light then reads.
  sun.look_at(sun.position() + l.sun_direction);
  sun.add<directional_light>();
  out.light = sun.handle();
  engine::object& cam = node(w, root, "battle_camera", l.camera_position);
  cam.look_at(l.camera_look_at);
  auto& c = cam.add<engine::camera>();
  c.fov_y_degrees = 50.f;
  out.camera = cam.handle();
}

}  // namespace

// Switches the obstacle inside the existing mesh instead of building a new one, and does nothing
// when there is no navigation system or mesh.
void navmesh_blocker::apply(bool on) {
  auto* nav = owner_world().find_system<engine::nav_system>();
  if (nav && nav->mesh()) nav->mesh()->set_obstacle_enabled(obstacle, on);
}

// The scene's sun is overwritten on each late update, so lasting changes must be made on this
// component or its object, not on the renderer's sun.
void directional_light::on_late_update() {
  auto* render = owner_world().find_system<engine::render_system>();
  if (!render) return;
  auto& sun = render->scene().env.sun;
  sun.direction = owner().forward();
  sun.color = colour;
  sun.intensity = intensity;
}

// Draws each ground of the layout but makes only nav_ground walkable, so the caller must pass the
// ground that the level will show.
battlefield_objects build_battlefield(engine::world& w, engine::object& root,
                                      const battlefield_layout& l, int nav_ground) {
  battlefield_objects out;
  // Debris comes to rest on the field (and the water's surface) instead of falling through.
  if (auto* physics = w.find_system<engine::physics_system>()) physics->collision().settings().ground_height = 0.f;
  for (size_t i = 0; i < l.grounds.size(); ++i) out.grounds.push_back(make_ground(w, root, l.grounds[i], i).handle());
  std::vector<engine::nav_obstacle_id> ids;
  // This fills ids, so it has to run before make_blockers.
  if (auto* nav = w.find_system<engine::nav_system>()) nav->set_mesh(make_nav(l, nav_ground, ids));
  make_points(w, root, l.spawn_points, "jaspawnner", out.spawn_points);
  make_points(w, root, l.target_points, "targettomove", out.target_points);
  make_points(w, root, l.commander_points, "chalesh_viraj_point", out.commander_points);
  out.pos_missile_spawn = node(w, root, "pos_missile_spawn", l.missile_spawn).handle();
  out.pos_start_f14 = node(w, root, "pos_start_f14", l.f14_start).handle();
  out.pos_end_f14 = node(w, root, "pos_end_f14", l.f14_end).handle();
  make_lanes(w, root, l);
  make_volumes(w, root, l, out);
  make_blockers(w, root, l, ids, out);
  make_sky(w, root, l, out);
  make_flare(w, root, l, out);
  make_view(w, root, l, out);
  return out;
}

}  // namespace game
