/*
 * Assembles four vehicle meshes from boxes, cylinders, cones and a sphere. Each function fills its
 * own mesh_builder with parts, giving every part a transform, a grey shade and a material slot,
 * and returns the built mesh. The tank rests on y = 0, the ship's hull reaches below it, and the
 * jet and missile are built around an axis at y = 0. Parts mostly overlap a little, so moving or
 * shrinking one can open a gap.
 */
#include "engine/render/low_poly_models.hpp"

namespace engine {

namespace {
const glm::vec4 white{1.0f};
glm::vec4 shade(float s) { return {s, s, s, 1.0f}; }
}  // namespace

mesh_data make_tank_model() {
  mesh_builder b;
  const mesh_data track = make_box({0.55f, 0.6f, 3.4f});
  // Height 0.6 centred at y = 0.3 puts the underside at 0; change both together to keep the tank
  // on the ground.
  b.add(track, part_transform({-0.95f, 0.3f, 0.0f}), shade(0.35f), slot_dark);
  b.add(track, part_transform({0.95f, 0.3f, 0.0f}), shade(0.35f), slot_dark);
  b.add(make_box({1.5f, 0.55f, 3.0f}), part_transform({0.0f, 0.75f, 0.1f}), white, slot_paint);
  // Sloped front plate.
  b.add(make_box({1.5f, 0.12f, 0.8f}), part_transform({0.0f, 0.82f, -1.55f}, {-28.0f, 0.0f, 0.0f}), shade(0.9f),
        slot_paint);
  b.add(make_box({1.2f, 0.5f, 1.45f}), part_transform({0.0f, 1.27f, 0.25f}), shade(0.92f), slot_paint);
  b.add(make_cylinder(0.28f, 0.12f, 8), part_transform({0.25f, 1.56f, 0.45f}), shade(0.8f), slot_paint);
  // Cylinders stand along Y, so 90 degrees about X lays the barrel along Z. It spans z = -2.3 to
  // -0.4, and its rear end sits just inside the turret, whose front is at -0.475.
  b.add(make_cylinder(0.1f, 1.9f, 6), part_transform({0.0f, 1.3f, -1.35f}, {90.0f, 0.0f, 0.0f}), shade(0.45f),
        slot_dark);
  b.add(make_cylinder(0.14f, 0.3f, 6), part_transform({0.0f, 1.3f, -2.25f}, {90.0f, 0.0f, 0.0f}), shade(0.4f),
        slot_dark);
  return b.build();
}

mesh_data make_ship_model() {
  mesh_builder b;
  b.add(make_box({2.4f, 1.1f, 8.0f}), part_transform({0.0f, 0.15f, 0.5f}), white, slot_paint);
  // Pointed bow: a box turned 45 degrees whose rear half hides inside the hull.
  b.add(make_box({1.7f, 1.1f, 1.7f}), part_transform({0.0f, 0.15f, -3.5f}, {0.0f, 45.0f, 0.0f}), white,
        slot_paint);
  b.add(make_box({2.2f, 0.08f, 7.6f}), part_transform({0.0f, 0.72f, 0.6f}), shade(0.85f), slot_dark);
  b.add(make_box({1.6f, 0.9f, 2.2f}), part_transform({0.0f, 1.2f, 1.4f}), shade(0.95f), slot_paint);
  b.add(make_box({1.1f, 0.6f, 1.2f}), part_transform({0.0f, 1.9f, 1.6f}), shade(0.9f), slot_paint);
  // Slightly wider than the cabin (1.12 against 1.1) and reaching 0.25 in front of it, so the
  // glowing band shows instead of sharing the cabin's faces.
  b.add(make_box({1.12f, 0.18f, 0.5f}), part_transform({0.0f, 2.0f, 1.0f}), white, slot_glow);
  b.add(make_cylinder(0.3f, 1.1f, 8), part_transform({0.0f, 1.9f, 2.9f}), shade(0.4f), slot_dark);
  b.add(make_cylinder(0.05f, 1.4f, 4), part_transform({0.0f, 2.8f, 1.6f}), shade(0.3f), slot_dark);
  b.add(make_cylinder(0.45f, 0.35f, 8), part_transform({0.0f, 0.9f, -1.6f}), shade(0.9f), slot_paint);
  b.add(make_cylinder(0.07f, 1.2f, 5), part_transform({0.0f, 0.95f, -2.3f}, {90.0f, 0.0f, 0.0f}), shade(0.4f),
        slot_dark);
  return b.build();
}

mesh_data make_jet_model() {
  mesh_builder b;
  b.add(make_cylinder(0.35f, 4.2f, 8), part_transform({0.0f, 0.0f, 0.2f}, {90.0f, 0.0f, 0.0f}), white, slot_paint);
  // The sign matters for a cone, unlike a cylinder: -90 turns its tip toward -Z. Its base meets
  // the fuselage at z = -1.9.
  b.add(make_cone(0.35f, 1.3f, 8), part_transform({0.0f, 0.0f, -2.55f}, {-90.0f, 0.0f, 0.0f}), shade(0.9f),
        slot_paint);
  // Swept wings: each half is a flat box turned back about Y.
  const mesh_data wing = make_box({2.6f, 0.08f, 1.2f});
  // The halves mirror each other through opposite x and opposite angles, so edit them as a pair.
  b.add(wing, part_transform({-1.35f, -0.05f, 0.5f}, {0.0f, -28.0f, 0.0f}), shade(0.92f), slot_paint);
  b.add(wing, part_transform({1.35f, -0.05f, 0.5f}, {0.0f, 28.0f, 0.0f}), shade(0.92f), slot_paint);
  const mesh_data tail = make_box({1.2f, 0.06f, 0.7f});
  b.add(tail, part_transform({-0.6f, 0.0f, 2.0f}, {0.0f, -25.0f, 0.0f}), shade(0.9f), slot_paint);
  b.add(tail, part_transform({0.6f, 0.0f, 2.0f}, {0.0f, 25.0f, 0.0f}), shade(0.9f), slot_paint);
  b.add(make_box({0.06f, 1.0f, 0.9f}), part_transform({0.0f, 0.55f, 1.9f}, {-20.0f, 0.0f, 0.0f}), shade(0.85f),
        slot_paint);
  // The scale stretches the sphere to a half height of 0.21 and a half length of 0.6; its top
  // reaches y = 0.46, above the fuselage radius of 0.35.
  b.add(make_sphere(0.3f, 8, 4), part_transform({0.0f, 0.25f, -1.1f}, {}, {0.8f, 0.7f, 2.0f}), white, slot_glow);
  b.add(make_cylinder(0.32f, 0.35f, 8), part_transform({0.0f, 0.0f, 2.3f}, {90.0f, 0.0f, 0.0f}), shade(0.4f),
        slot_dark);
  // Narrower than the nozzle and ending at z = 2.65 against 2.475, so the glow sticks out behind
  // it.
  b.add(make_cylinder(0.26f, 0.3f, 8), part_transform({0.0f, 0.0f, 2.5f}, {90.0f, 0.0f, 0.0f}), white, slot_glow);
  return b.build();
}

mesh_data make_missile_model() {
  mesh_builder b;
  b.add(make_cylinder(0.12f, 1.6f, 8), part_transform({0.0f, 0.0f, 0.0f}, {90.0f, 0.0f, 0.0f}), white, slot_paint);
  b.add(make_cone(0.12f, 0.4f, 8), part_transform({0.0f, 0.0f, -1.0f}, {-90.0f, 0.0f, 0.0f}), shade(0.6f),
        slot_dark);
  const mesh_data fin = make_box({0.5f, 0.03f, 0.3f});
  b.add(fin, part_transform({0.0f, 0.0f, 0.65f}), shade(0.5f), slot_dark);
  // The same box rolled 90 degrees about Z makes four fins out of two boxes, each standing 0.13
  // clear of the body.
  b.add(fin, part_transform({0.0f, 0.0f, 0.65f}, {0.0f, 0.0f, 90.0f}), shade(0.5f), slot_dark);
  b.add(make_cylinder(0.09f, 0.1f, 8), part_transform({0.0f, 0.0f, 0.85f}, {90.0f, 0.0f, 0.0f}), white, slot_glow);
  return b.build();
}

}  // namespace engine
