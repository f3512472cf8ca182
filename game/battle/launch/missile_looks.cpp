#include "game/battle/launch/missile_looks.hpp"

#include <cmath>

#include <glm/gtc/constants.hpp>

#include "game/battle/field/effect_presets.hpp"

#include "engine/physics/collider.hpp"
#include "engine/render/render_system.hpp"
#include "game/battle/launch/destroy.hpp"
#include "game/battle/launch/fire_damage.hpp"
#include "game/battle/launch/mine_mngr.hpp"
#include "game/battle/launch/missile_templates.hpp"
#include "game/battle/launch/multi_explode.hpp"
#include "game/battle/launch/shelikmissile.hpp"

namespace game {

namespace {

// Looks and sizes of the warhead objects; the design leaves them to the templates.
constexpr float contact_radius = 0.8f;
constexpr float submunition_radius = 0.6f;
constexpr float submunition_speed = 30.f;
constexpr int32_t submunition_children = 2;
constexpr float submunition_damage = 15.f;  // later generations: the first ring carries the kind's
constexpr float mine_trigger_radius = 1.f;
constexpr float mine_blast_radius = 5.f;
constexpr float fire_radius = 5.f;
constexpr float marker_ring_size = 0.5f;  // of the marker's unit scale
// A marker that keeps its template scale (the air strike's) is drawn this wide, in world units:
// on the strike line, some 70 pixels across at 1280x720.
constexpr float unscaled_marker_size = 6.f;
constexpr float bomb_spacing = 0.3f;      // between bomb points, in marker units

engine::mesh_handle mesh(engine::world& w, const std::string& name, const engine::mesh_data& m) {
  auto* r = w.find_system<engine::render_system>();
  return r ? r->register_mesh(name, m) : engine::mesh_handle{};
}

engine::material glow(glm::vec4 colour, glm::vec3 emission) {
  engine::material m;
  m.base_color = colour;
  m.emission = emission;
  return m;
}

engine::particle_settings trail_settings() {
  engine::particle_settings s;
  s.rate = 40;
  s.lifetime = 1.2f;
  s.start_speed = 0.3f;
  s.start_size = 0.4f;
  s.end_size = 1.4f;
  s.start_color = {0.85f, 0.85f, 0.85f, 0.6f};
  s.end_color = {0.6f, 0.6f, 0.6f, 0.f};
  s.blend = engine::blend_mode::alpha;
  return s;
}

void sphere_trigger(engine::object& o, float radius) {
  auto& c = o.add<engine::collider>();
  c.geometry = engine::sphere_shape{{0, 0, 0}, radius};
  c.is_trigger = true;
}

void add_decal(engine::object& o, glm::vec2 size, glm::vec4 colour) {
  auto& d = o.add<engine::decal_view>();
  d.look.size = size;
  d.look.color = colour;
  o.add<decal_fit>().base = size;
}

engine::prefab burst_prefab(std::string name, engine::particle_settings s, int count, bool self_destroy) {
  return {std::move(name), [s, count, self_destroy](engine::object& root) {
            root.add<engine::particle_emitter>().settings = s;
            root.add<effect_burst>().count = count;
            if (self_destroy) root.add<destroy>();
          }};
}

engine::prefab crater_prefab() {
  return {"crater", [](engine::object& root) { add_decal(root, {3.f, 3.f}, {0.08f, 0.07f, 0.06f, 0.8f}); }};
}

// A small warhead object: its layer and tag, a mesh with one material, and a trigger ball.
engine::mesh_renderer& warhead_body(engine::object& root, int layer, const char* tag, engine::mesh_handle m,
                                    const engine::material& look, float trigger_radius) {
  root.layer = layer;
  root.tag = tag;
  auto& r = root.add<engine::mesh_renderer>();
  r.mesh = m;
  r.materials = {look};
  sphere_trigger(root, trigger_radius);
  return r;
}

// Each generation's template makes the next one's only when it is instantiated.
engine::prefab submunition_prefab(engine::mesh_handle m, int layer) {
  return {"submunition", [m, layer](engine::object& root) {
            warhead_body(root, layer, "submunition", m, glow({0.9f, 0.5f, 0.1f, 1.f}, {1.f, 0.5f, 0.1f}),
                         submunition_radius);
            auto& s = root.add<multi_explode>();
            s.speed = submunition_speed;
            s.number_multi = submunition_children;
            s.damage = submunition_damage;
            s.prefab_multi_explode = submunition_prefab(m, layer);
          }};
}

engine::prefab mine_prefab(engine::mesh_handle m, int layer, glm::vec3 crater_scale) {
  engine::prefab blast = burst_prefab("mine_blast", burst_settings({1, 0.6f, 0.2f, 1}, {0.2f, 0.2f, 0.2f, 0}, 1.f, 5.f),
                                      30, false);
  return {"mine", [m, layer, blast, crater_scale](engine::object& root) {
            auto& r = warhead_body(root, layer, "mine", m, glow({0.25f, 0.25f, 0.22f, 1.f}, {1.f, 0.1f, 0.05f}),
                                   mine_trigger_radius);
            auto& mine = root.add<mine_mngr>();
            mine.mymeshrender = r.handle<engine::mesh_renderer>();
            mine.prefab_explode = blast;
            mine.decal = crater_prefab();
            mine.scaledecal = crater_scale;
            mine.radius = mine_blast_radius;
          }};
}

engine::prefab fire_prefab(int layer) {
  engine::particle_settings flames = burst_settings({1, 0.5f, 0.1f, 1}, {0.3f, 0.1f, 0.f, 0}, 0.8f, 2.f);
  flames.rate = 60;
  flames.shape = engine::emitter_shape::sphere;
  flames.radius = fire_radius;
  flames.gravity = {0, 2, 0};
  return {"fire_after", [layer, flames](engine::object& root) {
            root.layer = layer;
            root.add<engine::particle_emitter>().settings = flames;
            sphere_trigger(root, fire_radius);
            root.add<fire_damage>();
          }};
}

// A flat ring lying on the marker, `radius` its outer edge: a band in the marker's colour
// between two dark ones, so that its edge reads over sand, snow and water alike.
engine::mesh_data outline_ring(float radius) {
  engine::mesh_data m;
  constexpr int segments = 48;
  const glm::vec4 dark{0.05f, 0.05f, 0.05f, 1.f}, bright{1.f, 1.f, 1.f, 1.f};
  const struct {
    float from, to;
    glm::vec4 colour;
  } bands[] = {{0.74f, 0.8f, dark}, {0.8f, 0.92f, bright}, {0.92f, 1.f, dark}};
  for (const auto& b : bands)
    for (int i = 0; i < segments; ++i) {
      const auto base = std::uint32_t(m.vertices.size());
      for (int k : {i, i + 1}) {
        const float a = glm::two_pi<float>() * float(k) / float(segments);
        const glm::vec3 dir{std::cos(a), 0.f, std::sin(a)};
        m.vertices.push_back({dir * (radius * b.from), {0, 1, 0}, {0, 0}, b.colour});
        m.vertices.push_back({dir * (radius * b.to), {0, 1, 0}, {1, 0}, b.colour});
      }
      // inner, outer at this angle; inner, outer at the next: both triangles face up.
      for (std::uint32_t v : {0u, 3u, 1u, 0u, 2u, 3u}) m.indices.push_back(base + v);
    }
  return m;
}

// On the marker's root itself: its children are the bomb points.
void add_outline(engine::object& root, float radius, glm::vec4 colour) {
  auto& r = root.add<engine::mesh_renderer>();
  r.mesh = mesh(root.owner_world(), "marker_outline_" + std::to_string(radius), outline_ring(radius));
  engine::material m;
  m.base_color = glm::vec4(glm::vec3(colour), 1.f);
  m.unlit = true;  // as bright at night as by day
  r.materials = {m};
}

}  // namespace

effect_prefabs make_effect_prefabs(engine::world& w, const strct_missile_details& r, int layer) {
  effect_prefabs fx;
  fx.explosion = burst_prefab("missile_explosion", burst_settings({1, 0.7f, 0.2f, 1}, {0.3f, 0.3f, 0.3f, 0}, 1.5f, 7.f), 60,
                              true);
  fx.splash = burst_prefab("water_splash", burst_settings({0.8f, 0.9f, 1, 0.9f}, {1, 1, 1, 0}, 1.f, 9.f), 50, false);
  fx.crater = crater_prefab();
  fx.submunition = submunition_prefab(mesh(w, "submunition", engine::make_sphere(0.25f, 8, 6)), layer);
  fx.mine = mine_prefab(mesh(w, "mine", engine::make_sphere(0.5f, 10, 8)), layer, glm::vec3(r.scaledecal.x, r.scaledecal.y, r.scaledecal.z));
  fx.fire = fire_prefab(layer);
  return fx;
}

void add_missile_body(engine::object& root, const missile_look& look, shelikmissile& s) {
  engine::world& w = root.owner_world();
  // A missile flies along its +Z, where the model's nose points.
  add_missile_model(root, look);
  engine::object& smoke = w.create("smoke", &root);
  smoke.local_position = {0, 0, -0.5f * look.length};
  auto& trail = smoke.add<engine::particle_emitter>();
  trail.settings = trail_settings();
  s.mysmoke = trail.handle<engine::particle_emitter>();
  sphere_trigger(root, contact_radius);
}

engine::prefab make_marker_prefab(engine::world&, const strct_missile_details& r) {
  const int points = r.is_aircraft ? std::max(0, r.bomb_points) : 0;
  const glm::vec4 colour = r.is_follower ? glm::vec4(1, 0.3f, 0.2f, 0.7f) : glm::vec4(1, 0.9f, 0.2f, 0.6f);
  // A marker scaled by its kind's blast radius is large enough at its unit size; one that keeps
  // its template scale is made readable here.
  const float size = r.dont_scale_selector ? unscaled_marker_size : marker_ring_size * 2.f;
  return {"selecter_" + r.uniq_key, [points, colour, size](engine::object& root) {
            add_decal(root, glm::vec2(size), colour);
            add_outline(root, size * 0.5f, colour);
            // Bomb points stand along the strike line, centred on the marker.
            for (int i = 0; i < points; ++i) {
              engine::object& p = root.owner_world().create("bomb_point_" + std::to_string(i), &root);
              p.local_position = {(float(i) - float(points - 1) * 0.5f) * bomb_spacing, 0, 0};
            }
          }};
}

}  // namespace game
