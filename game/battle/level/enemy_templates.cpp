/*
 * Turns each enemy kind into a prefab that can build any number of its units. The work is split in
 * two: the mesh, materials, sizes and heights are worked out once per kind and held in a shared
 * look, and the prefab's function later reads that look to assemble one unit. Assembly hangs the
 * models, effects and bar under the unit's root as children and hands their handles to its
 * ai_movement, which reaches them through those handles. The finished templates are then sorted by
 * family into the lists of the set.
 */
#include "game/battle/level/enemy_templates.hpp"

#include <algorithm>
#include <memory>

#include "engine/nav/nav_agent.hpp"
#include "engine/physics/collider.hpp"
#include "engine/render/render_system.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/field/enemy_models.hpp"
#include "engine/ui/builders.hpp"
#include "game/battle/level/battle_tunables.hpp"
#include "game/battle/field/effect_presets.hpp"
#include "game/battle/level/health_bar_mngr.hpp"
#include "game/battle/level/timemanager.hpp"

namespace game {

namespace {

// Shared by every copy of one kind: meshes are registered once, when the template is made.
struct kind_look {
  engine::mesh_handle mesh;
  std::vector<engine::material> materials;
  std::vector<engine::material> burnt;
  glm::vec3 size{1.f};
  // Height of the living model's base above the unit's root. The collider, explosion, smoke and
  // health bar are all placed from it.
  float model_y = 0.f;   // aircraft fly, the submarine dives
  float burnt_y = 0.f;   // wrecks lie on the ground
  bool sea = false;
  bool aircraft = false;
};

constexpr float submarine_depth = -1.6f;
constexpr float hull_below_water = 1.8f;  // ships' colliders reach the torpedo's depth
constexpr float bar_above = 1.2f;
constexpr float loose_part_mass = 60.f;

// Each puff grows from 0.6 to 2 while its alpha fades from 0.7 to 0. At 8 a second, living 2
// seconds each, about 16 are in the air at once.
engine::particle_settings smoke_settings() {
  engine::particle_settings s;
  s.rate = 8;
  s.lifetime = 2.f;
  s.start_speed = 1.5f;
  s.start_size = 0.6f;
  s.end_size = 2.f;
  s.start_color = {0.25f, 0.25f, 0.25f, 0.7f};
  s.end_color = {0.4f, 0.4f, 0.4f, 0.f};
  s.blend = engine::blend_mode::alpha;
  return s;
}

engine::object& child(engine::object& parent, const char* name, glm::vec3 at) {
  engine::object& c = parent.owner_world().create(name, &parent);
  c.local_position = at;
  return c;
}

// The half turn goes on `o`, so `o` should be a child made for the model: turning the unit's root
// would reverse its walking direction too.
engine::mesh_renderer& model(engine::object& o, const kind_look& look, bool burnt) {
  auto& r = o.add<engine::mesh_renderer>();
  r.mesh = look.mesh;
  r.materials = burnt ? look.burnt : look.materials;
  // Models face -Z; units walk along their +Z.
  o.local_rotation = glm::angleAxis(glm::pi<float>(), glm::vec3(0, 1, 0));
  return r;
}

void add_collider_and_agent(engine::object& root, const kind_look& look) {
  auto& col = root.add<engine::collider>();
  engine::box_shape b;
  float lo = look.model_y, hi = look.model_y + look.size.y;
  // Blasts and torpedoes meet units near the ground or the water line: an aircraft's box
  // reaches down to its shadow, a ship's to the torpedo's depth.
  if (look.aircraft) lo = 0.f;
  // A ship 2 high with its base at 0 gets a box from -1.8 to 2, so its centre is at 0.1 and its
  // half height 1.9. A submarine starts at -1.6 and is still stretched down to -1.8.
  if (look.sea) lo = std::min(lo, -hull_below_water);
  b.center = {0, (lo + hi) * 0.5f, 0};
  b.half_extents = {look.size.x * 0.5f, (hi - lo) * 0.5f, look.size.z * 0.5f};
  col.geometry = b;
  auto& agent = root.add<engine::nav_agent>();
  // The radius follows the longer side of the footprint: 6 gives 1.8, while 12 would give 3.6 and
  // is held at 3.
  agent.params.radius = std::clamp(std::max(look.size.x, look.size.z) * 0.3f, 0.5f, 3.f);
  agent.params.acceleration = 12.f;
  agent.params.areas = {look.sea ? "water" : "ground"};
  // Land units walk the shared lanes; ships, which must keep well off the shore, steer in the crowd.
  agent.params.shared_route = !look.sea;
}

// Makes two small burnt copies of the model, one on each side near the top, and leaves them
// inactive in `listofrb`. Ships and aircraft get none, so their list stays empty.
void add_loose_parts(engine::object& root, ai_movement& u, const kind_look& look) {
  if (look.sea || look.aircraft) return;
  for (float side : {-1.f, 1.f}) {
    engine::object& part = child(root, "loose_part", {side * look.size.x * 0.3f, look.size.y * 0.8f, 0});
    auto& r = part.add<engine::mesh_renderer>();
    r.mesh = look.mesh;
    r.materials = look.burnt;
    part.local_scale = glm::vec3(0.2f);
    auto& c = part.add<engine::collider>();
    c.geometry = engine::sphere_shape{{0, 0, 0}, 0.4f};
    // Heavy enough that the blast's push throws them a few metres, not out of sight.
    part.add<engine::rigid_body>().desc.mass = loose_part_mass;
    part.set_active(false);
    u.listofrb.push_back(part.handle());
  }
}

// Runs once for every unit built, on a fresh root. It only reads `kind` and `look`, which all
// units of the kind share, so a change to either here would reach the others.
void build_unit(engine::object& root, const enemy_kind& kind, const kind_look& look, const unit_art& art) {
  root.tag = "enemy";
  auto& u = root.add<ai_movement>();
  u.uniqkey = kind.key;
  u.flags = kind.flags;
  u.clon_number = kind.clon_number;
  u.speed_after_hit = kind.speed_after_hit;
  u.item_2 = kind.item_2;
  u.score_label = art.score_label;
  u.Texture_damage = art.damage_texture;
  add_collider_and_agent(root, look);
  // Needs the collider added by the call above; the result of `get` is used without a check.
  u.box = root.get<engine::collider>()->handle<engine::collider>();

  engine::object& base = child(root, "model_base", {0, look.model_y, 0});
  u.mat_base_damage.push_back(model(base, look, false).handle<engine::mesh_renderer>());
  u.model_base = base.handle();
  // The wreck stands beside the living model from the start, inactive, at its own height: an
  // aircraft's is at 0 however high it flew, a submarine's stays at its depth.
  engine::object& wreck = child(root, "model_sookhte", {0, look.burnt_y, 0});
  model(wreck, look, true);
  wreck.set_active(false);
  u.model_sookhte = wreck.handle();

  engine::object& boom = child(root, "explosion", {0, look.model_y + look.size.y * 0.5f, 0});
  boom.add<engine::particle_emitter>().settings =
      burst_settings({1.f, 0.7f, 0.2f, 1.f}, {0.3f, 0.3f, 0.3f, 0.f}, 1.2f, 6.f, -2.f);
  boom.set_active(false);
  u.explosion = boom.handle();
  engine::object& smoke = child(root, "damaged_partilce", {0, look.model_y + look.size.y, 0});
  smoke.add<engine::particle_emitter>().settings = smoke_settings();
  smoke.set_active(false);
  u.damaged_partilce = smoke.handle();

  // A height below zero counts as zero, so a submarine's bar stays above the water: 2 high, it
  // gets 0 + 2 + 1.2 = 3.2. An aircraft of that size at altitude 5 gets 8.2.
  engine::object& bar = child(root, "healthbar", {0, std::max(look.model_y, 0.f) + look.size.y + bar_above, 0});
  engine::object& canvas = engine::create_world_bar(
      bar, "bg_healthbar", {tune::bar_max_width * tune::bar_canvas_per_width, tune::bar_canvas_height},
      tune::bar_world_scale, {0, 0, 0}, {0.05f, 0.05f, 0.05f, 0.8f}, {0.3f, 0.9f, 0.3f, 1.f}, 1.5f);
  auto& hb = bar.add<health_bar_mngr>();
  hb.base_healthbar = bar.handle();
  hb.bar = canvas.handle();
  u.my_healthbar = hb.handle<health_bar_mngr>();
  // Comes last because it fills a list on `u`, and reads nothing but the look.
  add_loose_parts(root, u, look);
}

bool is_aircraft(const enemy_kind& k) { return k.model.altitude > 0; }

}  // namespace

// Call it once per kind, not per unit, as each call registers a mesh. Without a render system the
// mesh handle keeps its default, and the prefab can still be built.
engine::prefab make_enemy_prefab(engine::world& w, const enemy_kind& kind, const unit_art& art) {
  auto look = std::make_shared<kind_look>();
  look->size = {kind.model.size.x, kind.model.size.y, kind.model.size.z};
  look->sea = kind.family == "sea";
  look->aircraft = is_aircraft(kind);
  // Altitude is looked at first, so the submarine depth applies only to kinds that don't fly.
  look->model_y = look->aircraft ? kind.model.altitude : kind.flags.is_submarine ? submarine_depth : 0.f;
  look->burnt_y = kind.flags.is_submarine ? submarine_depth : 0.f;
  if (auto* render = w.find_system<engine::render_system>())
    look->mesh = render->register_mesh("enemy_" + kind.key, make_enemy_model(kind.model));
  look->materials = enemy_materials(parse_colour(kind.model.colour));
  look->burnt = burnt_materials();
  // The prefab may be used long after this call, so it owns a copy of the kind instead of keeping
  // the caller's reference. The look is shared by pointer, which spares copying its material lists
  // with every copy of the prefab.
  auto k = std::make_shared<enemy_kind>(kind);
  return engine::prefab{"enemy_" + kind.key,
                        [k, look, art](engine::object& root) { build_unit(root, *k, *look, art); }};
}

// Order within a list follows `kinds`. A commander leaves only its prefab in the set, and a later
// commander replaces an earlier one; a kind of any other family goes on no list.
enemy_template_set make_enemy_templates(engine::world& w, const std::vector<enemy_kind>& kinds,
                                        const unit_art& art) {
  enemy_template_set set;
  for (const auto& k : kinds) {
    enemy_template t{{k.description.displayname, k.key, k.description.pic}, k.flags,
                     make_enemy_prefab(w, k, art)};
    // Must be set before the branches below, which move `t` away.
    t.equipment = k.equipment;
    if (k.family == "vehicle" || k.family == "special")
      set.vehicles.push_back(std::move(t));
    else if (k.family == "sea")
      set.navy.push_back(std::move(t));
    else if (k.family == "commander")
      set.commander = std::move(t.unit);
  }
  return set;
}

// The label is built blank: its text is created when `show_func` first draws it.
engine::prefab make_score_label() {
  return engine::prefab{"score_label", [](engine::object& root) {
                          root.tag = "score_label";
                          root.add<score_show>();
                        }};
}

// Gives an empty handle when there is no render system.
engine::texture_handle make_damage_texture(engine::world& w) {
  auto* render = w.find_system<engine::render_system>();
  if (!render) return {};
  constexpr int n = 8;
  std::vector<std::uint8_t> px(n * n * 4);
  for (int i = 0; i < n * n; ++i) {
    // The pattern is fixed, so every run gives the same texture. Each fifth pixel is dark (40),
    // the others lie between 110 and 149: pixel 1 gets 110 + 13 = 123, then 110 for green and 98
    // for blue, a slightly warm grey.
    const std::uint8_t v = std::uint8_t(((i * 37) % 5 == 0) ? 40 : 110 + (i * 13) % 40);
    px[size_t(i) * 4 + 0] = v;
    px[size_t(i) * 4 + 1] = std::uint8_t(v * 0.9f);
    px[size_t(i) * 4 + 2] = std::uint8_t(v * 0.8f);
    px[size_t(i) * 4 + 3] = 255;
  }
  return render->create_texture(n, n, 4, px.data(), engine::texture_filter::pixelated);
}

}  // namespace game
