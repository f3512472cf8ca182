/*
 * Builds enemy meshes out of simple solids and supplies the materials that go with them.
 * make_enemy_model picks a base shape by vehicle type, and fit then stretches it to the wanted
 * size, so only the proportions within a shape matter. Each part built here carries a vertex
 * colour and a material slot. enemy_materials and burnt_materials return lists indexed by those
 * same slots, so a mesh works with either list as long as the slot numbers agree.
 */
#include "game/battle/field/enemy_models.hpp"

#include <algorithm>

#include "engine/render/colour.hpp"
#include "engine/render/low_poly_models.hpp"

namespace game {

using engine::mesh_builder;
using engine::part_transform;
using engine::slot_dark;
using engine::slot_glow;
using engine::slot_paint;

namespace {

// Painted parts are white, so their colour comes from the material in the paint slot.
constexpr glm::vec4 paint{1.f}, dark{0.18f, 0.18f, 0.2f, 1.f}, glass{0.55f, 0.75f, 0.9f, 1.f};

void wheels(mesh_builder& b, float half_width, float y, std::initializer_list<float> zs, float r) {
  auto wheel = engine::make_cylinder(r, 0.35f, 10);
  for (float z : zs)
    for (float side : {-1.f, 1.f})
      b.add(wheel, part_transform({side * half_width, y, z}, {0, 0, 90}), dark, slot_dark);
}

// Wheeled vehicles in a unit box (width 1, height 1, length 1; front at -Z).
engine::mesh_data wheeled(std::string_view type) {
  mesh_builder b;
  // These four share a cab, a chassis and three axles, and differ in the load behind the cab.
  // Types other than these and the apc take the last branch.
  const bool truck_like = type == "truck" || type == "tanker" || type == "van" || type == "pickup";
  if (type == "apc") {
    b.add(engine::make_box({0.9f, 0.45f, 1.f}), part_transform({0, 0.45f, 0}), paint, slot_paint);
    b.add(engine::make_box({0.5f, 0.2f, 0.35f}), part_transform({0, 0.78f, 0.05f}), paint, slot_paint);
    // The barrel runs from z = -0.5 to -0.1, so it ends level with the front of the hull.
    b.add(engine::make_box({0.06f, 0.06f, 0.4f}), part_transform({0, 0.8f, -0.3f}), dark, slot_dark);
    wheels(b, 0.47f, 0.16f, {-0.35f, -0.12f, 0.12f, 0.35f}, 0.16f);
  } else if (truck_like) {
    b.add(engine::make_box({0.95f, 0.55f, 0.3f}), part_transform({0, 0.5f, -0.35f}), paint, slot_paint);
    // Centred on the cab's front face at -0.5, so half its depth stands out and stays visible.
    b.add(engine::make_box({0.8f, 0.2f, 0.05f}), part_transform({0, 0.65f, -0.5f}), glass, slot_glow);
    if (type == "tanker")
      b.add(engine::make_cylinder(0.42f, 0.68f, 12), part_transform({0, 0.55f, 0.15f}, {90, 0, 0}), paint, slot_paint);
    else if (type == "pickup")
      b.add(engine::make_box({0.95f, 0.25f, 0.62f}), part_transform({0, 0.3f, 0.18f}), paint, slot_paint);
    else
      b.add(engine::make_box({1.f, 0.8f, 0.66f}), part_transform({0, 0.55f, 0.17f}), paint, slot_paint);
    b.add(engine::make_box({0.9f, 0.12f, 1.f}), part_transform({0, 0.18f, 0}), dark, slot_dark);
    wheels(b, 0.48f, 0.14f, {-0.35f, 0.15f, 0.35f}, 0.14f);
    // The van's body ends at 0.95; the red bar spans 0.94 to 1, sunk in slightly so that no gap
    // shows.
    if (type == "van")
      b.add(engine::make_box({0.3f, 0.06f, 0.1f}), part_transform({0, 0.97f, -0.1f}), {1, 0.1f, 0.1f, 1}, slot_glow);
  } else {  // jeep, buggy
    // The buggy has a flatter body, a dark upper part and larger wheels set further out than the
    // jeep.
    const bool buggy = type == "buggy";
    b.add(engine::make_box({0.85f, buggy ? 0.25f : 0.4f, 0.9f}), part_transform({0, 0.4f, 0}), paint, slot_paint);
    b.add(engine::make_box({0.75f, 0.3f, 0.35f}), part_transform({0, 0.72f, 0.1f}), buggy ? dark : paint,
          buggy ? slot_dark : slot_paint);
    // Spans z from -0.12 to -0.08, just ahead of the cabin, which begins at -0.075.
    b.add(engine::make_box({0.7f, 0.22f, 0.04f}), part_transform({0, 0.72f, -0.1f}), glass, slot_glow);
    wheels(b, buggy ? 0.5f : 0.45f, 0.2f, {-0.3f, 0.3f}, buggy ? 0.22f : 0.18f);
  }
  return b.build();
}

engine::mesh_data helicopter() {
  mesh_builder b;
  b.add(engine::make_sphere(0.5f, 10, 6), part_transform({0, 0.5f, -0.2f}, {}, {0.8f, 0.8f, 1.f}), paint, slot_paint);
  b.add(engine::make_box({0.12f, 0.12f, 0.6f}), part_transform({0, 0.55f, 0.4f}), paint, slot_paint);
  b.add(engine::make_box({0.02f, 0.25f, 0.12f}), part_transform({0, 0.65f, 0.68f}), dark, slot_dark);
  // Two crossed bars make a still rotor. This one is the widest part, so the size asked for covers
  // the blades, and the body gets about 0.8 of the width.
  b.add(engine::make_box({1.f, 0.02f, 0.08f}), part_transform({0, 0.98f, -0.2f}), dark, slot_dark);
  b.add(engine::make_box({0.08f, 0.02f, 1.f}), part_transform({0, 0.98f, -0.2f}), dark, slot_dark);
  b.add(engine::make_box({0.4f, 0.15f, 0.05f}), part_transform({0, 0.55f, -0.62f}), glass, slot_glow);
  return b.build();
}

engine::mesh_data drone() {
  mesh_builder b;
  b.add(engine::make_box({0.35f, 0.5f, 0.5f}), part_transform({0, 0.5f, 0}), paint, slot_paint);
  b.add(engine::make_box({1.f, 0.1f, 0.08f}), part_transform({0, 0.5f, 0}), dark, slot_dark);
  // The rotors reach 0.45 + 0.14 = 0.59 to each side, so they and not the crossbar set the model's
  // width, about 1.18 before fitting.
  for (float x : {-0.45f, 0.45f})
    for (float z : {-0.3f, 0.3f})
      b.add(engine::make_cylinder(0.14f, 0.1f, 10), part_transform({x, 0.75f, z}), dark, slot_dark);
  b.add(engine::make_sphere(0.1f, 8, 4), part_transform({0, 0.35f, -0.22f}), glass, slot_glow);
  return b.build();
}

engine::mesh_data hovercraft() {
  mesh_builder b;
  b.add(engine::make_box({1.f, 0.3f, 1.f}), part_transform({0, 0.15f, 0}), dark, slot_dark);
  b.add(engine::make_box({0.8f, 0.35f, 0.6f}), part_transform({0, 0.45f, -0.1f}), paint, slot_paint);
  b.add(engine::make_box({0.6f, 0.12f, 0.05f}), part_transform({0, 0.5f, -0.41f}), glass, slot_glow);
  // Two fans at the stern, turned so that their axes point along the craft.
  for (float x : {-0.25f, 0.25f})
    b.add(engine::make_cylinder(0.2f, 0.1f, 12), part_transform({x, 0.8f, 0.42f}, {90, 0, 0}), dark, slot_dark);
  return b.build();
}

engine::mesh_data submarine() {
  mesh_builder b;
  b.add(engine::make_cylinder(0.5f, 1.f, 14), part_transform({0, 0.5f, 0}, {90, 0, 0}), paint, slot_paint);
  b.add(engine::make_box({0.25f, 0.45f, 0.18f}), part_transform({0, 1.f, -0.05f}), paint, slot_paint);
  // The mast tops out at 1.45 and counts towards the height, so the hull gets only about 0.69 of
  // the height asked for.
  b.add(engine::make_cylinder(0.02f, 0.3f, 6), part_transform({0, 1.3f, -0.05f}), dark, slot_dark);
  b.add(engine::make_box({0.7f, 0.04f, 0.08f}), part_transform({0, 0.5f, 0.42f}), dark, slot_dark);
  return b.build();
}

engine::mesh_data base_model(std::string_view type) {
  if (type == "tank") return engine::make_tank_model();
  if (type == "ship" || type == "boat") return engine::make_ship_model();
  if (type == "jet") return engine::make_jet_model();
  if (type == "helicopter") return helicopter();
  if (type == "drone") return drone();
  if (type == "hovercraft") return hovercraft();
  if (type == "submarine") return submarine();
  if (type == "jeep" || type == "buggy" || type == "truck" || type == "tanker" || type == "van" ||
      type == "pickup" || type == "apc")
    return wheeled(type);
  // An unknown type still gets a visible body: a plain box standing on y = 0.
  mesh_builder b;
  b.add(engine::make_box({1, 1, 1}), part_transform({0, 0.5f, 0}), paint, slot_paint);
  return b.build();
}

// Scales and moves the model so that its bounds are `size` wide, high and long, standing on
// y = 0 (ships keep their waterline where the base model had it).
void fit(engine::mesh_data& m, glm::vec3 size, bool keep_floor) {
  engine::aabb bb = engine::bounds(m);
  // The lower limit keeps a model that is flat along one axis from dividing by zero.
  glm::vec3 extent = glm::max(bb.max - bb.min, glm::vec3(1e-3f));
  // Each axis has its own factor, so proportions are not kept: a model 1.18 wide and asked to be 2
  // wide is stretched by about 1.69 in x, whatever happens in y and z.
  glm::vec3 s = size / extent;
  glm::vec3 centre = (bb.min + bb.max) * 0.5f;
  for (auto& v : m.vertices) {
    // Centres the model in x and z. In y it either drops the lowest point to 0, as with the drone,
    // whose body starts at 0.25, or leaves the zero plane alone, so that a hull from -0.2 to 0.8
    // scaled to height 2 still reaches 0.4 below the water.
    glm::vec3 p = v.position - glm::vec3(centre.x, keep_floor ? 0.f : bb.min.y, centre.z);
    v.position = p * s;
  }
}

}  // namespace

engine::mesh_data make_enemy_model(const enemy_model_hint& hint) {
  engine::mesh_data m = base_model(hint.vehicle_type);
  // The submarine is not among these, so its whole hull is set above y = 0.
  const bool floats = hint.vehicle_type == "ship" || hint.vehicle_type == "boat";
  fit(m, {hint.size.x, hint.size.y, hint.size.z}, floats);
  return m;
}

// Text that cannot be read as a hex colour gives an opaque mid-grey instead of an error.
glm::vec4 parse_colour(std::string_view text) {
  return engine::read_hex_colour(text).value_or(glm::vec4{0.5f, 0.5f, 0.5f, 1.f});
}

std::vector<engine::material> enemy_materials(glm::vec4 colour) {
  // One entry for each slot used by the parts; a new slot needs a larger list here and in
  // burnt_materials.
  std::vector<engine::material> m(3);
  m[slot_paint].base_color = colour;
  // Dark metal and glass take their shade from the vertex colours of the parts.
  m[slot_glow].specular = 0.6f;
  return m;
}

// Uses the same slots as enemy_materials, so a wreck can keep its mesh and only swap materials.
// The former glass parts turn into glowing embers.
std::vector<engine::material> burnt_materials() {
  std::vector<engine::material> m(3);
  m[slot_paint].base_color = {0.12f, 0.1f, 0.09f, 1.f};
  m[slot_dark].base_color = {0.35f, 0.35f, 0.35f, 1.f};
  m[slot_glow].base_color = {0.9f, 0.35f, 0.1f, 1.f};
  m[slot_glow].emission = {0.8f, 0.25f, 0.05f};
  m[slot_glow].emission_enabled = true;
  return m;
}

}  // namespace game
