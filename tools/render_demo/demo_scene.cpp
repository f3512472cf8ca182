/*
 * Fills a scene once with terrain, buildings, vehicles and effects, then moves it one step at a
 * time. The constructor runs the build steps in a fixed order: build_props() sets the start of the
 * arc, build_units() loads the tank mesh and the tanks, and build_effects() and build_missiles()
 * read those. The build steps keep slot handles for what will move, and update() looks the slots
 * up again by handle and writes new transforms into scene_. Random choices come from seed_ and an
 * index or frame number, so the same seed and the same steps give the same layout.
 */
#include "tools/render_demo/demo_scene.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/low_poly_models.hpp"

namespace demo {

using namespace engine;

namespace {

// Deterministic hash noise for placing things and jittering the arc.
float hash01(std::uint64_t a, std::uint64_t b) {
  // The two multipliers differ, so swapping a and b gives another value. The mixing relies on
  // unsigned overflow wrapping round.
  std::uint64_t z = a * 0x9E3779B97F4A7C15ull + b * 0xD1B54A32D192ED03ull + 0x8CB92BA72F3D8DD7ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The shift leaves 24 bits, which a float holds exactly, so the result is at least 0 and below
  // 1. Callers that scale it to an index count on 1 being left out.
  return static_cast<float>(z >> 40) / static_cast<float>(1ull << 24);
}

constexpr float water_x = -66.0f;  // centre of the river strip, which runs along Z
// The strip covers x from -75 to -57. The river bed, the sand and the water plane all take their
// widths from this value.
constexpr float water_half_width = 9.0f;
constexpr float water_level = -0.4f;

// The rightmost factor acts first: a model is scaled, turned about +Y around its own origin, then
// moved to p. Callers multiply a further matrix on the right to tilt or stretch a model along its
// own axes.
glm::mat4 placed(glm::vec3 p, float heading, float scale = 1.0f) {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), p);
  m = glm::rotate(m, heading, {0.0f, 1.0f, 0.0f});
  return glm::scale(m, glm::vec3(scale));
}

// Alpha starts at 1, so a see-through surface has to lower it and set the transparent flag itself,
// as the water does.
material paint(glm::vec3 c, float specular = 0.15f) {
  material m;
  m.base_color = glm::vec4(c, 1.0f);
  m.specular = specular;
  return m;
}

}  // namespace

battlefield::battlefield(renderer& r, std::uint64_t seed) : renderer_(r), shake_(static_cast<std::uint32_t>(seed)), seed_(seed) {
  auto& env = scene_.env;
  env.sun.direction = glm::normalize(glm::vec3(-0.55f, -1.0f, -0.35f));
  env.sun.color = {1.0f, 0.93f, 0.8f};
  env.sun.intensity = 0.8f;
  env.ambient = {0.36f, 0.4f, 0.48f};
  env.ambient_ground = {0.22f, 0.2f, 0.16f};
  env.fog.mode = fog_mode::linear;
  env.fog.color = {0.74f, 0.8f, 0.84f};
  // The fog is complete at 340, well inside the far plane of 600, and the horizon takes the fog
  // colour, so distant ground fades into the sky instead of being cut off.
  env.fog.start = 90.0f;
  env.fog.end = 340.0f;
  env.sky_horizon = env.fog.color;
  env.sky_zenith = {0.36f, 0.58f, 0.84f};
  env.clouds.darkness = 0.4f;
  env.clouds.scale = 0.018f;
  env.clouds.coverage = 0.45f;

  camera_.position = {-8.0f, 56.0f, 92.0f};
  camera_.rotation = look_rotation(camera_.position, {-4.0f, 0.0f, 12.0f});
  camera_.fov_y_degrees = 50.0f;
  camera_.near_plane = 0.5f;
  camera_.far_plane = 600.0f;

  build_terrain();
  build_props();
  build_units();
  build_effects();
  build_missiles();
}

// Depends on x and z alone, so the terrain mesh and the things standing on it share one surface.
// Over the river it gives the bed at -2.2, which is 1.8 below water_level, so anything afloat must
// use water_level instead.
float battlefield::ground_height(float x, float z) const {
  // Rolling hills that flatten toward the middle of the field, and a river bed.
  float h = 2.2f * std::sin(x * 0.07f + 1.3f) * std::cos(z * 0.06f) + 1.4f * std::sin(x * 0.13f + z * 0.11f);
  // The value is 0 within 30 units of (-5, -10) and 1 beyond 90. In the middle the waves keep a
  // quarter of their height and the extra hills vanish; max() lets those hills raise the ground
  // but not lower it.
  const float field = glm::smoothstep(30.0f, 90.0f, glm::length(glm::vec2(x + 5.0f, z + 10.0f)));
  h = h * (0.25f + 0.75f * field) + field * 6.0f * std::max(0.0f, std::sin(x * 0.045f) * std::sin(z * 0.05f + 0.8f));
  const float d = std::abs(x - water_x);
  // This is 1 up to 7 units from the centre line and 0 from 13 units on. At x = -56 the distance
  // is 10, the value is 0.5 and the ground lies halfway between h and -2.2.
  const float bed = 1.0f - glm::smoothstep(water_half_width - 2.0f, water_half_width + 4.0f, d);
  return glm::mix(h, -2.2f, bed);
}

void battlefield::build_terrain() {
  plane_options o;
  o.size = {520.0f, 520.0f};
  // 520 units over 52 cells makes each cell 10 units wide.
  o.cells_x = 52;
  o.cells_z = 52;
  o.height = [this](float x, float z) { return ground_height(x, z); };
  o.color = [](glm::vec3 c, glm::vec3 n) {
    const glm::vec3 sand{0.8f, 0.72f, 0.52f}, grass{0.49f, 0.66f, 0.33f}, grass2{0.42f, 0.6f, 0.3f},
        rock{0.6f, 0.56f, 0.5f};
    glm::vec3 col = hash01(static_cast<std::uint64_t>(c.x * 7.0f + 1000.0f), static_cast<std::uint64_t>(c.z * 7.0f + 1000.0f)) < 0.5f ? grass : grass2;
    // The order matters: sand replaces grass in a band whose half-width swings between 10 and 14
    // units, and then ground steeper than about 31 degrees is mixed 60% towards rock, whichever
    // colour it had.
    if (std::abs(c.x - water_x) < water_half_width + 3.0f + 2.0f * std::sin(c.z * 0.1f)) col = sand;
    if (n.y < 0.86f) col = glm::mix(col, rock, 0.6f);
    return glm::vec4(col, 1.0f);
  };
  const mesh_handle ground = renderer_.upload_mesh(make_plane(o));
  material m = paint({1.0f, 1.0f, 1.0f}, 0.04f);
  scene_.items.add({ground, {m}, glm::mat4(1.0f)});

  plane_options w;
  // The plane reaches 12 units to each side of the centre, 3 more than the river's half-width, so
  // it runs in under the banks where they rise above the water.
  w.size = {water_half_width * 2.0f + 6.0f, 520.0f};
  w.cells_x = 1;
  w.cells_z = 1;
  const mesh_handle water = renderer_.upload_mesh(make_plane(w));
  material wm = paint({0.18f, 0.48f, 0.66f}, 0.9f);
  wm.base_color.a = 0.82f;
  wm.shininess = 90.0f;
  wm.transparent = true;
  scene_.items.add({water, {wm}, glm::translate(glm::mat4(1.0f), {water_x, water_level, 0.0f})});
}

void battlefield::build_props() {
  // Trees: a trunk and two stacked cones.
  mesh_builder tb;
  // The trunk is 1.4 high and centred at 0.7, so it stands on y = 0. All three parts share slot 0:
  // one material serves the tree, and the part colours tell trunk from leaves.
  tb.add(make_cylinder(0.25f, 1.4f, 5), part_transform({0.0f, 0.7f, 0.0f}), glm::vec4(0.45f, 0.32f, 0.2f, 1.0f), 0);
  tb.add(make_cone(1.6f, 2.6f, 6), part_transform({0.0f, 2.4f, 0.0f}), glm::vec4(0.28f, 0.52f, 0.26f, 1.0f), 0);
  tb.add(make_cone(1.15f, 2.0f, 6), part_transform({0.0f, 3.6f, 0.0f}), glm::vec4(0.33f, 0.6f, 0.3f, 1.0f), 0);
  const mesh_handle tree = renderer_.upload_mesh(tb.build());
  const mesh_handle rock = renderer_.upload_mesh(make_sphere(1.0f, 6, 4));
  const material tree_mat = paint({1.0f, 1.0f, 1.0f}, 0.02f);
  const material rock_mat = paint({0.62f, 0.6f, 0.57f}, 0.1f);
  // Every candidate draws from hash indices of its own, so skipping one does not move the others.
  // 260 is the number tried, not the number placed.
  for (int i = 0; i < 260; ++i) {
    const float x = (hash01(seed_, i * 3) - 0.5f) * 300.0f;
    const float z = (hash01(seed_, i * 3 + 1) - 0.5f) * 260.0f - 30.0f;
    const float y = ground_height(x, z);
    // Drops ground below 0.2, meaning the river and its edge but also any hollow that low
    // elsewhere, and keeps clear the rectangle that holds the compound and the tanks' starting
    // places.
    if (y < water_level + 0.6f || (x > -58.0f && x < 62.0f && z > -48.0f && z < 92.0f)) continue;
    const bool is_rock = hash01(seed_, i * 3 + 2) < 0.2f;
    const float s = 0.7f + hash01(seed_ + 5, i) * 0.8f;
    glm::mat4 m = placed({x, y - 0.1f, z}, hash01(seed_ + 9, i) * 6.28f, s);
    // Multiplied on the right, so the rock is flattened along its own axes before it is turned and
    // placed.
    if (is_rock) m = glm::scale(m, {1.4f, 0.7f, 1.1f});
    scene_.items.add({is_rock ? rock : tree, {is_rock ? rock_mat : tree_mat}, m});
  }

  // A walled compound with bunkers and a tesla tower at the front.
  const mesh_handle box = renderer_.upload_mesh(make_box({1.0f, 1.0f, 1.0f}));
  const material concrete = paint({0.78f, 0.74f, 0.66f}, 0.08f);
  const material roof = paint({0.66f, 0.36f, 0.28f}, 0.1f);
  const glm::vec3 base{18.0f, 0.0f, -32.0f};
  // Takes p as an offset from base, with p.y counted from the ground under the block's centre. A
  // roof with the same x and z as its walls therefore gets the same ground height and stays on top
  // of them.
  const auto block = [&](glm::vec3 p, glm::vec3 s, const material& m) {
    const float y = ground_height(base.x + p.x, base.z + p.z);
    // The box is raised by half its height and sunk by 0.2 to hide gaps on uneven ground. Walls 3
    // high span -0.2 to 2.8 above the ground, and a roof at p.y = 3 starts at exactly 2.8.
    glm::mat4 t = glm::translate(glm::mat4(1.0f), base + p + glm::vec3(0.0f, y + s.y * 0.5f - 0.2f, 0.0f));
    scene_.items.add({box, {m}, glm::scale(t, s)});
  };
  // A painted landing ring in front of the compound, from a texture made here.
  constexpr int ring_size = 64;
  std::vector<std::uint8_t> ring(ring_size * ring_size * 4);
  for (int y = 0; y < ring_size; ++y) {
    for (int x = 0; x < ring_size; ++x) {
      // Maps pixel centres to the range -1 to 1: x = 0 gives 0.5 / 32 - 1 = -0.984 and x = 63
      // gives 0.984, so the ring is centred in the texture.
      const glm::vec2 d = (glm::vec2(x, y) + 0.5f) / (ring_size * 0.5f) - 1.0f;
      const float r = glm::length(d);
      // A rising step times a falling one leaves a ring that is full from 0.76 to 0.9, with soft
      // edges 0.04 wide. The cross ends at 0.6, clear of the ring.
      const float band = glm::smoothstep(0.72f, 0.76f, r) * (1.0f - glm::smoothstep(0.9f, 0.94f, r));
      const float cross = (std::abs(d.x) < 0.05f || std::abs(d.y) < 0.05f) && r < 0.6f ? 1.0f : 0.0f;
      std::uint8_t* px = &ring[(y * ring_size + x) * 4];
      // The colour is the same in every pixel and only alpha varies, so blending between
      // neighbouring pixels cannot darken the edges.
      px[0] = 240;
      px[1] = 235;
      px[2] = 220;
      px[3] = static_cast<std::uint8_t>(std::max(band, cross) * 200.0f);
    }
  }
  const texture_handle ring_texture = renderer_.create_texture(ring_size, ring_size, 4, ring.data());
  scene_.decals.add({base + glm::vec3(-2.0f, ground_height(base.x - 2.0f, base.z + 20.0f), 20.0f), {9.0f, 9.0f}, 0.0f,
                     glm::vec4(1.0f), ring_texture, 0.05f});
  block({0, 0, 0}, {8, 3, 6}, concrete);
  block({0, 3, 0}, {8.4f, 0.5f, 6.4f}, roof);
  block({12, 0, 3}, {5, 2.2f, 5}, concrete);
  block({12, 2.2f, 3}, {5.4f, 0.4f, 5.4f}, roof);
  block({-10, 0, -4}, {4, 5, 4}, concrete);
  block({-10, 5, -4}, {4.4f, 0.5f, 4.4f}, roof);
  // Seven pieces 3.6 wide stand 4 apart, leaving gaps of 0.4. Each takes its own ground height, so
  // the wall steps along the slope.
  for (int i = -3; i <= 3; ++i) block({i * 4.0f, 0, 12}, {3.6f, 1.2f, 0.8f}, concrete);

  mesh_builder tower;
  tower.add(make_cylinder(1.3f, 0.6f, 8), part_transform({0, 0.3f, 0}), glm::vec4(0.35f, 0.35f, 0.4f, 1), slot_dark);
  tower.add(make_cylinder(0.45f, 6.0f, 8), part_transform({0, 3.3f, 0}), glm::vec4(0.55f, 0.55f, 0.6f, 1), slot_paint);
  tower.add(make_cylinder(1.1f, 0.25f, 8), part_transform({0, 4.2f, 0}), glm::vec4(0.7f, 0.5f, 0.2f, 1), slot_paint);
  tower.add(make_cylinder(0.9f, 0.25f, 8), part_transform({0, 5.2f, 0}), glm::vec4(0.7f, 0.5f, 0.2f, 1), slot_paint);
  tower.add(make_sphere(0.9f, 10, 6), part_transform({0, 6.8f, 0}), glm::vec4(1), slot_glow);
  const mesh_handle tower_mesh = renderer_.upload_mesh(tower.build());
  material glow = paint({0.6f, 0.8f, 1.0f});
  glow.emission = {0.5f, 0.75f, 1.0f};
  glow.emission_enabled = true;
  const glm::vec3 tower_pos{2.0f, ground_height(2.0f, -14.0f), -14.0f};
  scene_.items.add({tower_mesh, {paint({1, 1, 1}), paint({1, 1, 1}), glow}, placed(tower_pos, 0.0f)});
  // The centre of the top sphere, where update_arc() starts the bolt. The tower is neither scaled
  // nor turned, so a height in the model can be added directly.
  arc_from_ = tower_pos + glm::vec3(0.0f, 6.8f, 0.0f);
  scene_.point_lights.push_back({arc_from_ + glm::vec3(0, 1, 0), {0.45f, 0.65f, 1.0f}, 1.6f, 22.0f});

  // Ships on the river.
  const mesh_handle ship = renderer_.upload_mesh(make_ship_model());
  const std::vector<material> ship_mats{paint({0.62f, 0.66f, 0.7f}, 0.3f), paint({0.42f, 0.4f, 0.38f}),
                                        paint({0.9f, 0.85f, 0.5f})};
  for (int i = 0; i < 4; ++i) {
    // Odd and even ships keep 3 units to opposite sides of the centre line and face opposite ways,
    // forming two lanes.
    const glm::vec3 p{water_x + (i % 2 ? 3.0f : -3.0f), water_level - 0.1f, -70.0f + i * 30.0f};
    scene_.items.add({ship, ship_mats, placed(p, i % 2 ? 0.0f : glm::pi<float>(), 1.3f)});
  }
}

void battlefield::build_units() {
  tank_mesh_ = renderer_.upload_mesh(make_tank_model());
  const std::vector<material> sand_team{paint({0.86f, 0.72f, 0.45f}, 0.25f), paint({0.32f, 0.3f, 0.28f}),
                                        paint({1, 1, 1})};
  const std::vector<material> red_team{paint({0.75f, 0.27f, 0.22f}, 0.25f), paint({0.3f, 0.28f, 0.27f}),
                                       paint({1, 1, 1})};
  // Two columns of enemy armour rolling toward the compound.
  for (int i = 0; i < 320; ++i) {
    // 320 tanks make 16 rows of 20; columns 0 to 9 are the sand team and 10 to 19 the red.
    const int row = i / 20, col = i % 20;
    const bool red = col >= 10;
    // The shift of 6 opens a lane between the teams: before jitter, column 9 stands at -2.3 - 6 =
    // -8.3 and column 10 at 8.3. The jitter is at most 0.8 either way.
    glm::vec3 p{(col - 9.5f) * 4.6f + (red ? 6.0f : -6.0f) + (hash01(seed_ + 1, i) - 0.5f) * 1.6f, 0.0f,
                8.0f + row * 4.6f + (hash01(seed_ + 2, i) - 0.5f) * 1.6f};
    p.y = ground_height(p.x, p.z);
    unit u;
    u.position = p;
    u.heading = (hash01(seed_ + 3, i) - 0.5f) * 0.3f;
    u.speed = 1.2f + hash01(seed_ + 4, i) * 0.6f;
    u.item = scene_.items.add({tank_mesh_, red ? red_team : sand_team, placed(p, u.heading)});
    u.shadow = scene_.decals.add({p, {3.6f, 4.8f}, u.heading, {0.0f, 0.0f, 0.0f, 0.38f}, {}, 0.05f});
    // Columns 0, 3, 6 and so on to 18 in the first three rows get a bar, 21 tanks in all. The
    // others keep a default handle, and update() relies on the lookup returning null for it.
    if (row < 3 && col % 3 == 0) {
      bar b;
      b.anchor = p + glm::vec3(0, 3.6f, 0);
      b.size = {3.2f, 0.5f};
      b.border = 0.06f;
      b.fill = 0.25f + hash01(seed_ + 6, i) * 0.75f;
      b.fill_color = b.fill > 0.5f ? glm::vec4(0.35f, 0.9f, 0.35f, 1) : glm::vec4(0.95f, 0.7f, 0.2f, 1);
      u.health = scene_.bars.add(b);
    }
    // Order and number matter later: the arc follows tanks_[9], and missiles pick an index from 0
    // to 199.
    tanks_.push_back(u);
  }
}

void battlefield::build_effects() {
  // A burning wreck: fire, smoke and the glow it throws on its surroundings.
  const glm::vec3 wreck{-16.0f, ground_height(-16.0f, -4.0f), -4.0f};
  scene_.items.add({tank_mesh_, {paint({0.2f, 0.19f, 0.18f}), paint({0.12f, 0.12f, 0.12f}), paint({1, 1, 1})},
                    placed(wreck, 0.7f) * glm::rotate(glm::mat4(1.0f), 0.12f, glm::vec3(1, 0, 0))});
  scene_.decals.add({wreck, {9.0f, 9.0f}, 0.0f, {0.08f, 0.06f, 0.05f, 0.7f}, {}, 0.04f});

  particle_settings smoke;
  smoke.rate = 34.0f;
  smoke.lifetime = 5.0f;
  smoke.lifetime_jitter = 0.8f;
  smoke.start_speed = 3.6f;
  smoke.speed_jitter = 0.8f;
  smoke.start_size = 2.6f;
  smoke.end_size = 11.0f;
  smoke.start_color = {0.26f, 0.24f, 0.23f, 0.55f};
  // The end alpha is 0, so a particle fades away instead of vanishing while still visible.
  smoke.end_color = {0.55f, 0.55f, 0.56f, 0.0f};
  // Serves as wind and lift rather than weight: the smoke leans sideways as it rises. The fire
  // below likewise gets an upward pull.
  smoke.gravity = {1.4f, 0.6f, -0.5f};
  smoke.drag = 0.25f;
  smoke.spread_degrees = 16.0f;
  smoke.blend = blend_mode::alpha;
  particle_system smoke_ps(smoke, seed_ + 11);
  smoke_ps.warp(glm::translate(glm::mat4(1.0f), wreck + glm::vec3(0, 2.0f, 0)));
  scene_.particles.add(std::move(smoke_ps));

  particle_settings fire;
  fire.rate = 70.0f;
  fire.lifetime = 0.8f;
  fire.lifetime_jitter = 0.25f;
  fire.start_speed = 3.2f;
  fire.speed_jitter = 1.0f;
  fire.start_size = 2.6f;
  fire.end_size = 0.5f;
  fire.start_color = {1.0f, 0.62f, 0.2f, 0.9f};
  fire.end_color = {0.9f, 0.15f, 0.05f, 0.0f};
  fire.shape = emitter_shape::sphere;
  fire.radius = 0.9f;
  fire.start_speed = 1.2f;
  fire.gravity = {0.0f, 4.0f, 0.0f};
  fire.blend = blend_mode::additive;
  particle_system fire_ps(fire, seed_ + 12);
  fire_ps.warp(glm::translate(glm::mat4(1.0f), wreck + glm::vec3(0, 1.3f, 0)));
  scene_.particles.add(std::move(fire_ps));
  scene_.point_lights.push_back({wreck + glm::vec3(0, 2.5f, 0), {1.0f, 0.55f, 0.2f}, 2.2f, 16.0f});

  // The tesla arc jumps from the tower to the nearest tank.
  arc_to_ = tanks_[9].position + glm::vec3(0, 1.4f, 0);
  // The bolt is two lines on the same path, a wide faint one and a narrow bright one. Neither has
  // points until update_arc() writes them.
  line_renderer glow_line;
  glow_line.width = 1.3f;
  glow_line.color = {0.35f, 0.55f, 1.0f, 0.45f};
  arc_glow_ = scene_.lines.add(glow_line);
  line_renderer core;
  core.width = 0.32f;
  core.color = {0.8f, 0.9f, 1.0f, 1.0f};
  arc_core_ = scene_.lines.add(core);

  particle_settings sparks;
  sparks.rate = 90.0f;
  sparks.lifetime = 0.35f;
  sparks.start_speed = 3.0f;
  sparks.speed_jitter = 1.5f;
  sparks.start_size = 0.35f;
  sparks.end_size = 0.1f;
  sparks.start_color = {0.7f, 0.85f, 1.0f, 1.0f};
  sparks.end_color = {0.3f, 0.5f, 1.0f, 0.0f};
  // The length of the edge is not set here; update_arc() stretches it to the current span.
  sparks.shape = emitter_shape::edge;
  sparks.spread_degrees = 180.0f;
  sparks.gravity = {0.0f, -6.0f, 0.0f};
  sparks_ = scene_.particles.add(particle_system(sparks, seed_ + 13));

  // Jets circling with smoke trails.
  const mesh_handle jet = renderer_.upload_mesh(make_jet_model());
  material canopy = paint({0.3f, 0.5f, 0.7f}, 0.9f);
  canopy.emission = {1.0f, 0.6f, 0.2f};
  const std::vector<material> jet_mats{paint({0.55f, 0.6f, 0.62f}, 0.4f), paint({0.3f, 0.3f, 0.3f}), canopy};
  for (int i = 0; i < 3; ++i) {
    flyer f;
    // The centre has y = 0, so the height counts from there and not from the ground. The heights
    // 20, 24 and 28 keep the jets on separate levels where their circles cross.
    f.centre = {-10.0f + i * 14.0f, 0.0f, 10.0f - i * 12.0f};
    f.radius = 34.0f + i * 8.0f;
    f.angle = i * 2.1f;
    f.speed = 0.45f - i * 0.05f;
    f.height = 20.0f + i * 4.0f;
    f.item = scene_.items.add({jet, jet_mats, glm::mat4(1.0f)});
    particle_settings trail;
    trail.rate = 60.0f;
    trail.lifetime = 1.6f;
    trail.start_speed = 0.3f;
    trail.start_size = 0.7f;
    trail.end_size = 2.4f;
    trail.start_color = {0.95f, 0.95f, 0.95f, 0.5f};
    trail.end_color = {0.9f, 0.9f, 0.9f, 0.0f};
    trail.spread_degrees = 180.0f;
    trail.blend = blend_mode::alpha;
    f.trail = scene_.particles.add(particle_system(trail, seed_ + 20 + i));
    jets_.push_back(f);
  }
}

void battlefield::build_missiles() {
  const mesh_handle mesh = renderer_.upload_mesh(make_missile_model());
  material exhaust = paint({1.0f, 0.8f, 0.5f});
  exhaust.emission = {1.6f, 0.9f, 0.4f};
  exhaust.emission_enabled = true;
  const std::vector<material> mats{paint({0.9f, 0.9f, 0.88f}, 0.5f), paint({0.7f, 0.2f, 0.15f}), exhaust};

  particle_settings trail;
  trail.rate = 120.0f;
  trail.lifetime = 1.4f;
  trail.start_speed = 0.4f;
  trail.start_size = 0.6f;
  trail.end_size = 2.2f;
  trail.start_color = {0.92f, 0.9f, 0.86f, 0.6f};
  trail.end_color = {0.8f, 0.8f, 0.8f, 0.0f};
  trail.spread_degrees = 180.0f;
  trail.blend = blend_mode::alpha;

  particle_settings fireball;
  // A rate of 0 emits nothing by itself; particles appear only when update_missiles() calls
  // burst() on impact.
  fireball.rate = 0.0f;
  fireball.lifetime = 0.6f;
  fireball.lifetime_jitter = 0.2f;
  fireball.shape = emitter_shape::sphere;
  fireball.radius = 1.0f;
  fireball.start_speed = 7.0f;
  fireball.speed_jitter = 3.0f;
  fireball.drag = 2.5f;
  fireball.start_size = 3.0f;
  fireball.end_size = 1.0f;
  fireball.start_color = {1.0f, 0.75f, 0.3f, 1.0f};
  fireball.end_color = {1.0f, 0.2f, 0.05f, 0.0f};
  fireball.blend = blend_mode::additive;

  // Copied once the fireball is filled in, so the dust keeps its zero rate, sphere shape, radius,
  // drag and jitters. A later change to those in the fireball changes the dust too.
  particle_settings dust = fireball;
  dust.lifetime = 2.2f;
  dust.start_speed = 4.0f;
  dust.start_size = 2.5f;
  dust.end_size = 6.0f;
  dust.gravity = {0.0f, 1.5f, 0.0f};
  dust.start_color = {0.45f, 0.4f, 0.35f, 0.6f};
  dust.end_color = {0.6f, 0.58f, 0.55f, 0.0f};
  dust.blend = blend_mode::alpha;

  for (int i = 0; i < 4; ++i) {
    missile_flight m;
    m.item = scene_.items.add({mesh, mats, glm::mat4(1.0f)});
    m.trail = scene_.particles.add(particle_system(trail, seed_ + 40 + i));
    m.blast = scene_.particles.add(particle_system(fireball, seed_ + 50 + i));
    m.blast_smoke = scene_.particles.add(particle_system(dust, seed_ + 60 + i));
    m.from = {18.0f + i * 3.0f, 4.0f, -32.0f};
    // Copies the position, so the missile flies to where the tank stood at that moment and does
    // not follow it. The index stays below 200, which means the first ten rows.
    m.to = tanks_[static_cast<std::size_t>(hash01(seed_ + 70, i) * 200.0f)].position;
    m.duration = 2.4f + i * 0.35f;
    // Starts the four at 20, 40, 60 and 80% of their flights, so that the impacts are spread out
    // from the beginning.
    m.t = m.duration * (0.2f + 0.2f * i);
    missiles_.push_back(m);
  }
}

void battlefield::update_missiles(float dt) {
  const glm::vec3 up{0.0f, 1.0f, 0.0f};
  const float apex = 16.0f;
  for (auto& m : missiles_) {
    m.t += dt;
    const bool relaunched = m.t >= m.duration;
    // The blasts and the scorch mark must use m.to before a new target replaces it further down.
    if (relaunched) {
      if (auto* b = scene_.particles.get(m.blast)) {
        b->warp(glm::translate(glm::mat4(1.0f), m.to + up));
        b->burst(70);
      }
      if (auto* b = scene_.particles.get(m.blast_smoke)) {
        b->warp(glm::translate(glm::mat4(1.0f), m.to + up));
        b->burst(30);
      }
      scorches_.push_back(
          scene_.decals.add({m.to, {5.0f, 5.0f}, hash01(seed_, frame_) * 6.0f, {0.1f, 0.08f, 0.06f, 0.55f}, {}, 0.04f}));
      // Checked after adding, so at most 24 marks remain. The slot is removed while its handle is
      // still at the front of the queue.
      if (scorches_.size() > 24) {
        scene_.decals.remove(scorches_.front());
        scorches_.pop_front();
      }
      shake_.start(0.35f, 0.35f);
      ++m.shots;
      // Subtracting keeps the time past the impact, so flights do not drift. It assumes dt is
      // shorter than a flight (2.4 s at least); otherwise s would still be above 1.
      m.t -= m.duration;
      m.to = tanks_[static_cast<std::size_t>(hash01(seed_ + 71 + m.shots, frame_) * 200.0f)].position;
    }
    const float s = m.t / m.duration;
    // The added height is 0 at both ends and peaks at apex halfway: s = 0.5 gives 4 * 16 * 0.25 =
    // 16.
    const glm::vec3 p = glm::mix(m.from, m.to, s) + up * (4.0f * apex * s * (1.0f - s));
    // The time derivative of p, so the nose follows the curve. Change the path above and this must
    // change with it.
    const glm::vec3 v = (m.to - m.from) / m.duration + up * (4.0f * apex * (1.0f - 2.0f * s) / m.duration);
    const glm::vec3 dir = glm::normalize(v);
    // The look-at needs an up vector that is not parallel to dir, so a nearly vertical flight uses
    // +Z instead.
    const glm::mat4 r = glm::mat4_cast(glm::quatLookAt(dir, std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : up));
    if (auto* item = scene_.items.get(m.item)) {
      item->transform = glm::translate(glm::mat4(1.0f), p) * r * glm::scale(glm::mat4(1.0f), glm::vec3(2.2f));
    }
    if (auto* t = scene_.particles.get(m.trail)) {
      // A relaunch starts a new trail rather than streaking back from the last target.
      const glm::mat4 at = glm::translate(glm::mat4(1.0f), p - dir * 2.0f);
      if (relaunched || frame_ == 1) t->warp(at);
      else t->set_transform(at);
    }
  }
}

void battlefield::update_arc() {
  const glm::vec3 span = arc_to_ - arc_from_;
  // Side and up span the plane across the bolt, in which it is bent. The span must be neither zero
  // nor vertical, because then the cross product has no direction to normalize.
  glm::vec3 side = glm::normalize(glm::cross(span, glm::vec3(0, 1, 0)));
  const glm::vec3 up = glm::normalize(glm::cross(side, span));
  // The bolt re-forms a few times a second, as an arc does, rather than every frame.
  const auto shape = static_cast<std::uint64_t>(frame_ / 4);
  std::vector<glm::vec3> points;
  const int n = 18;
  for (int i = 0; i <= n; ++i) {
    const float t = static_cast<float>(i) / n;
    // The sine is 0 at both ends and 1 in the middle, so the bolt stays fixed to tower and tank
    // however much it wavers between them.
    const float amp = std::sin(t * glm::pi<float>()) * 1.6f;
    // Even and odd indices give the two directions separate noise. Only the shape holds for four
    // frames; the end points still follow the tank on each one.
    const float a = (hash01(shape, i * 2) - 0.5f) * 2.0f, b = (hash01(shape, i * 2 + 1) - 0.5f) * 2.0f;
    points.push_back(arc_from_ + span * t + side * (a * amp) + up * (b * amp + std::sin(t * glm::pi<float>()) * 2.0f));
  }
  // Used without a null check, so both lines must stay in the scene as long as the battlefield is
  // updated.
  scene_.lines.get(arc_glow_)->points = points;
  scene_.lines.get(arc_core_)->points = points;
  if (auto* sp = scene_.particles.get(sparks_)) {
    // The edge emitter lies along X: point it from the tower to the target.
    const glm::vec3 mid = (arc_from_ + arc_to_) * 0.5f;
    const float len = glm::length(span);
    // Half the span, because the emitter is centred on the midpoint and reaches out both ways.
    sp->settings().radius = len * 0.5f;
    const glm::vec3 x = span / len;
    // The small upward term keeps the vector from being zero when the span runs along Z, where the
    // cross product vanishes.
    const glm::vec3 y = glm::normalize(glm::cross(glm::vec3(0, 0, 1), x) + glm::vec3(0, 1e-3f, 0));
    const glm::vec3 z = glm::cross(x, y);
    sp->set_transform(glm::mat4(glm::vec4(x, 0), glm::vec4(y, 0), glm::vec4(z, 0), glm::vec4(mid, 1)));
  }
}

void battlefield::update(float dt) {
  time_ += dt;
  // Counted before anything moves, so the first update sees 1. The jet and missile trails test for
  // that to jump to their starting places instead of being dragged from the origin.
  ++frame_;
  for (auto& u : tanks_) {
    // Heading 0 moves towards -Z and a positive heading turns towards +X. Heading and speed stay
    // as built, so each tank keeps to a straight line.
    u.position += glm::vec3(std::sin(u.heading), 0.0f, -std::cos(u.heading)) * (u.speed * dt);
    u.position.y = ground_height(u.position.x, u.position.z);
    // A turn of -heading about +Y carries the -Z axis onto the direction of movement used above.
    if (auto* item = scene_.items.get(u.item)) item->transform = placed(u.position, -u.heading);
    if (auto* s = scene_.decals.get(u.shadow)) s->centre = u.position;
    if (auto* b = scene_.bars.get(u.health)) b->anchor = u.position + glm::vec3(0, 3.6f, 0);
  }
  // Follows the tank loop and comes before update_arc(), so the bolt ends on the tank's position
  // in this frame.
  arc_to_ = tanks_[9].position + glm::vec3(0, 1.4f, 0);
  for (auto& f : jets_) {
    f.angle += f.speed * dt;
    const glm::vec3 p = f.centre + glm::vec3(std::cos(f.angle) * f.radius, f.height, std::sin(f.angle) * f.radius);
    // The derivative of the circle, already of unit length: at angle 0 the jet is at +X from the
    // centre and flies towards +Z.
    const glm::vec3 dir{-std::sin(f.angle), 0.0f, std::cos(f.angle)};
    // The model faces -Z: turn it so -Z points along the flight direction, banked into the turn.
    const float heading = std::atan2(-dir.x, -dir.z);
    glm::mat4 m = placed(p, heading, 1.2f) * glm::rotate(glm::mat4(1.0f), -0.5f, glm::vec3(0, 0, 1));
    if (auto* item = scene_.items.get(f.item)) item->transform = m;
    if (auto* t = scene_.particles.get(f.trail)) {
      const glm::mat4 at = glm::translate(glm::mat4(1.0f), p - dir * 3.2f);
      if (frame_ == 1) t->warp(at);
      else t->set_transform(at);
    }
  }
  update_arc();
  update_missiles(dt);
  shake_.update(dt);
  // Comes last, so the scene advances with the transforms and bursts set in this step.
  scene_.update(dt, renderer_.quality().particle_scale);
}

}  // namespace demo
