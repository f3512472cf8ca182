/*
 * Builds the visible side of abilities and items in code: objects with particle emitters, lines,
 * generated meshes and bar icons, set up here and mostly left switched off for other code to show.
 * A unit's effect objects and icon row are made once, and a second call returns early. The icons
 * then follow the health bar's flags through bar_icons, which keeps a bit mask to touch an icon
 * only on a change. Bursts, arcs and the aircraft are prefabs, whose lambdas build the objects
 * under the root they are given.
 */
#include "game/battle/abilities/ability_looks.hpp"

#include "engine/render/low_poly_models.hpp"
#include "engine/render/mesh_data.hpp"
#include "engine/render/render_system.hpp"
#include "game/battle/abilities/ability_tunables.hpp"
#include "game/battle/abilities/f14_move.hpp"
#include "game/battle/abilities/range_ring.hpp"
#include "game/battle/field/added_partilce_mngr.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/level/health_bar_mngr.hpp"
#include "game/battle/launch/missile_templates.hpp"

namespace game {

namespace {

// The shared base for the particle effects here; callers change the returned copy where an effect
// differs. Particles grow to 1.8 times their first size, so 0.5 ends at 0.9, and move from one
// colour to the other.
engine::particle_settings glow(glm::vec4 from, glm::vec4 to, float rate, float size) {
  engine::particle_settings s;
  s.rate = rate;
  s.lifetime = 0.9f;
  s.lifetime_jitter = 0.3f;
  s.start_speed = 1.5f;
  s.speed_jitter = 0.8f;
  s.start_size = size;
  s.end_size = size * 1.8f;
  s.start_color = from;
  s.end_color = to;
  s.shape = engine::emitter_shape::sphere;
  s.radius = 1.2f;
  return s;
}

// Pairs an effect's settings with the holder's member that will refer to its object, so one loop
// can create the objects and fill the slots.
struct effect_look {
  const char* name;
  engine::ref<engine::object> added_partilce_mngr::*slot;
  engine::particle_settings settings;
};

// The object starts inactive, so the effect stays unseen until something activates it through the
// holder's slot.
engine::ref<engine::object> effect_object(engine::object& root, const effect_look& e, float height) {
  engine::object& o = root.owner_world().create(e.name, &root);
  o.local_position = {0, height, 0};
  o.add<engine::particle_emitter>().settings = e.settings;
  o.set_active(false);
  return o.handle();
}

// Puts effects 0.8 above the model's base: a base at local height 2 gives 2.8. A unit without a
// model base gets 0.8 above its own origin.
float model_height(const ai_movement& u) {
  const engine::object* base = u.model_base.get();
  return base ? base->local_position.y + 0.8f : 0.8f;
}

}  // namespace

void add_effect_holder(ai_movement& u) {
  // The handle set at the end of this function is what makes a second call stop here; without it
  // the unit would get a second set of effect objects.
  if (u.myadded_particle) return;
  engine::object& root = u.owner();
  auto& holder = root.add<added_partilce_mngr>();
  auto fire = glow({1.f, 0.55f, 0.1f, 1.f}, {0.4f, 0.1f, 0.f, 0.f}, 40, 0.9f);
  fire.direction = {0, 1, 0};
  fire.shape = engine::emitter_shape::cone;
  fire.start_speed = 3.f;
  auto shield = glow({0.3f, 0.7f, 1.f, 0.7f}, {0.2f, 0.4f, 1.f, 0.f}, 60, 0.6f);
  // A wider sphere and almost no starting speed make a slow cloud around the unit instead of a
  // spray.
  shield.radius = 3.f;
  shield.start_speed = 0.2f;
  const effect_look looks[] = {
      {"particle_heal", &added_partilce_mngr::particle_heal, glow({0.3f, 1.f, 0.4f, 1.f}, {0.6f, 1.f, 0.6f, 0.f}, 25, 0.5f)},
      {"particle_electric", &added_partilce_mngr::particle_electric, glow({0.6f, 0.8f, 1.f, 1.f}, {0.9f, 0.9f, 1.f, 0.f}, 30, 0.35f)},
      {"particle_slow", &added_partilce_mngr::particle_slow, glow({0.7f, 0.4f, 1.f, 0.9f}, {0.4f, 0.2f, 0.8f, 0.f}, 20, 0.7f)},
      {"particle_fire", &added_partilce_mngr::particle_fire, fire},
      {"particle_hide", &added_partilce_mngr::particle_hide, glow({0.8f, 0.8f, 0.8f, 0.8f}, {0.5f, 0.5f, 0.5f, 0.f}, 80, 1.4f)},
      {"particle_shield", &added_partilce_mngr::particle_shield, shield},
  };
  const float h = model_height(u);
  // The height is read once, at creation. The effects are children of the unit's root, so they
  // move with it but do not follow later changes to the model base's own height.
  for (const auto& e : looks) holder.*(e.slot) = effect_object(root, e, h);
  u.myadded_particle = holder.handle<added_partilce_mngr>();
}

namespace {

struct icon_look {
  bool health_bar_mngr::*flag;
  glm::vec4 colour;
};
// Frozen, boosted, slowed, burning, repairing.
const icon_look icon_looks[] = {
    {&health_bar_mngr::img_electric, {0.3f, 0.6f, 1.f, 1.f}},
    {&health_bar_mngr::img_speedup, {1.f, 0.95f, 0.2f, 1.f}},
    {&health_bar_mngr::img_slow, {0.7f, 0.35f, 1.f, 1.f}},
    {&health_bar_mngr::img_fire, {1.f, 0.45f, 0.1f, 1.f}},
    {&health_bar_mngr::img_repair, {0.2f, 1.f, 0.35f, 1.f}},
};
constexpr float icon_size = 0.5f, icon_gap = 0.65f, icon_above = 0.7f;

}  // namespace

void bar_icons::on_late_update() {
  // Looked up on the first update and kept, which is sound because the bar sits on the same
  // object. Without a bar nothing is drawn and the lookup is tried again next frame.
  if (!bar_) bar_ = owner().get<health_bar_mngr>();
  if (!bar_) return;
  for (size_t i = 0; i < icons.size() && i < std::size(icon_looks); ++i) {
    const bool on = bar_->*(icon_looks[i].flag);
    // The shift binds tighter than the &, so this reads bit i. With shown_ at 5 (binary 101),
    // icons 0 and 2 count as on, and a set flag for icon 2 skips the rest.
    if (on == bool(shown_ >> i & 1u)) continue;
    // The bit differs from the flag at this point, so flipping it makes them equal. That happens
    // even if the icon object is gone, which keeps the lookup below from being repeated each
    // frame.
    shown_ ^= 1u << i;
    if (auto* o = icons[i].get(); o && o->active_self() != on) o->set_active(on);
  }
}

void add_bar_icons(ai_movement& u) {
  auto* bar = u.my_healthbar.get();
  if (!bar || bar->owner().get<bar_icons>()) return;
  engine::object& root = bar->owner();
  auto& strip = root.add<bar_icons>();
  // Centres the row over the bar. Five icons with a gap of 0.65 start at -(5 - 1) * 0.5 * 0.65 =
  // -1.3, and the third lands at 0.
  const float first = -float(std::size(icon_looks) - 1) * 0.5f * icon_gap;
  for (size_t i = 0; i < std::size(icon_looks); ++i) {
    engine::object& o = root.owner_world().create("icon_" + std::to_string(i), &root);
    auto& v = o.add<engine::bar_view>();
    v.offset = {first + float(i) * icon_gap, icon_above, 0};
    v.look.size = {icon_size, icon_size};
    v.look.fill_color = icon_looks[i].colour;
    o.set_active(false);
    // The order of this list must match icon_looks, because bar_icons uses one index for the flag,
    // the bit and the object.
    strip.icons.push_back(o.handle());
  }
}

engine::object& mesh_child(engine::object& parent, const char* name, const std::string& mesh_name,
                           glm::vec3 at, glm::vec3 size, glm::vec4 colour, bool round) {
  engine::world& w = parent.owner_world();
  engine::object& o = w.create(name, &parent);
  o.local_position = at;
  auto* render = w.find_system<engine::render_system>();
  // Without a render system the caller still gets a placed object, so it can take a handle and
  // turn it, but with no mesh and its scale untouched.
  if (!render) return o;
  auto& r = o.add<engine::mesh_renderer>();
  // Both meshes are one unit across (the sphere's radius is 0.5), so the scale set below is the
  // size in world units when the parents are unscaled.
  r.mesh = render->register_mesh(mesh_name, round ? engine::make_sphere(0.5f, 10, 6) : engine::make_box(glm::vec3(1.f)));
  o.local_scale = size;
  engine::material m;
  m.base_color = colour;
  r.materials = {m};
  return o;
}

engine::object& line_child(engine::object& parent, const char* name, glm::vec4 colour, float width) {
  engine::object& o = parent.owner_world().create(name, &parent);
  auto& l = o.add<engine::line_view>();
  l.line.color = colour;
  l.line.width = width;
  // World-space points let the line join two places regardless of where its parent stands or
  // turns. The view starts disabled because it has no points yet.
  l.line.world_space = true;
  l.set_enabled(false);
  return o;
}

// The ring is lowered by the parent's height at the time of the call: a parent at 1.5 gives a
// local height of -1.2, so the ring lies at 0.3. Place the parent first, since a later change of
// its height carries the ring along.
void add_range_ring(engine::object& parent, float radius, glm::vec4 colour) {
  engine::object& o = parent.owner_world().create("range_ring", &parent);
  // On the ground under the item, whatever height the item sits at.
  o.local_position = {0, 0.3f - parent.position().y, 0};
  auto& l = o.add<engine::line_view>();
  l.line.color = colour;
  l.line.blend = engine::blend_mode::alpha;
  auto& ring = o.add<DrawRadiusAroundTurret>();
  ring.xRadius = ring.yRadius = radius;
  ring.width = 0.25f;
  ring.line = l.handle<engine::line_view>();
}

engine::prefab shot_down_burst() {
  return {"shot_down_burst", [](engine::object& root) {
            // The rate of 0 means no steady stream; the particles come from the burst's count of
            // 30.
            auto s = glow({1.f, 0.8f, 0.3f, 1.f}, {0.5f, 0.5f, 0.5f, 0.f}, 0, 0.8f);
            s.start_speed = 6.f;
            root.add<engine::particle_emitter>().settings = s;
            root.add<effect_burst>().count = 30;
          }};
}

// The line gets its colour and width here but no points, so whoever spawns the arc has to supply
// its ends.
engine::prefab electric_arc() {
  return {"electric_arc", [](engine::object& root) {
            auto s = glow({0.6f, 0.85f, 1.f, 1.f}, {0.8f, 0.9f, 1.f, 0.f}, 120, 0.3f);
            s.shape = engine::emitter_shape::edge;
            s.start_speed = 0.3f;
            s.lifetime = 0.3f;
            root.add<engine::particle_emitter>().settings = s;
            auto& l = root.add<engine::line_view>();
            l.line.color = {0.5f, 0.8f, 1.f, 1.f};
            l.line.width = 0.35f;
          }};
}

}  // namespace game

// The aircraft lives here with the other looks; its flight is f14_move's.
namespace game {

namespace {

constexpr int jets = 2;
constexpr int bombs_per_jet = 3;
constexpr float jet_spacing = 8.f;
constexpr float jet_scale = 1.3f;

std::vector<engine::material> jet_materials() {
  engine::material paint, dark, glass;
  paint.base_color = {0.55f, 0.6f, 0.65f, 1.f};
  dark.base_color = {0.2f, 0.2f, 0.22f, 1.f};
  glass.base_color = {0.3f, 0.6f, 0.9f, 1.f};
  glass.emission = {0.1f, 0.3f, 0.5f};
  glass.emission_enabled = true;
  return {paint, dark, glass};
}

void build_jet(engine::object& root, f14_move& f, int index, engine::mesh_handle mesh) {
  engine::world& w = root.owner_world();
  engine::object& jet = w.create("f14_" + std::to_string(index), &root);
  // Spreads the jets evenly about the root and sets later ones back: with two jets spaced 8 apart,
  // the first is at x -4, z 0 and the second at x 4, z -3.
  jet.local_position = {(float(index) - float(jets - 1) * 0.5f) * jet_spacing, 0, -float(index) * 3.f};
  engine::object& body = w.create("base_model", &jet);
  // The scale goes on the body, not on the jet, so the bomb positions below keep their plain
  // distances.
  body.local_scale = glm::vec3(jet_scale);
  auto& r = body.add<engine::mesh_renderer>();
  r.mesh = mesh;
  r.materials = jet_materials();
  f14_move::f14_model m;
  m.base_model = jet.handle();
  for (int k = 0; k < bombs_per_jet; ++k) {
    engine::object& p = w.create("pos_missile_" + std::to_string(k), &jet);
    // The offset of 1 centres three bombs, at x -1.5, 0 and 1.5. It has to change along with
    // bombs_per_jet.
    p.local_position = {(float(k) - 1.f) * 1.5f, -0.8f, 0};
    m.pos_missiles.push_back(p.handle());
  }
  f.all_f14.push_back(std::move(m));
  // One animation component serves the whole flight, so only the first jet carries it.
  if (index == 0) f.anim = jet.add<f14_anim>().handle<f14_anim>();
}

}  // namespace

engine::prefab make_f14_prefab(engine::world& w) {
  // The mesh is registered once, when the prefab is made, and the lambda keeps the handle by value
  // for later spawns. Without a render system it stays a default handle.
  engine::mesh_handle mesh{};
  if (auto* render = w.find_system<engine::render_system>())
    mesh = render->register_mesh("f14_jet", engine::make_jet_model());
  return {"f14", [mesh](engine::object& root) {
            root.tag = "f14";
            auto& f = root.add<f14_move>();
            f.dist_shoot = ability_tune::f14_dist_shoot;
            f.dist_anim = ability_tune::f14_dist_anim;
            for (int i = 0; i < jets; ++i) build_jet(root, f, i, mesh);
          }};
}

}  // namespace game
