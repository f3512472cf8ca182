/*
 * Tests moving bodies in the physics world: falling, landing, explosions and the queries that
 * follow a move. Bodies are unit crates attached to a collider, and time advances by calling
 * integrate and then step in fixed slices of 0.02 s. Expected heights follow from the geometry,
 * since a crate's position is its center.
 */
#include "engine/physics/physics_world.hpp"

#include <gtest/gtest.h>

namespace engine {
namespace {

constexpr layer ground = 1;

// The half extents of 0.5 mean a resting crate's center is 0.5 above its support. The collider
// must exist first, because the body is attached to its id.
collider_id add_crate(physics_world& w, glm::vec3 at, float mass = 1.0f) {
  collider_desc d;
  d.geometry = box_shape{{}, {0.5f, 0.5f, 0.5f}};
  d.placement.position = at;
  const collider_id id = w.add_collider(d);
  body_desc b;
  b.mass = mass;
  EXPECT_TRUE(w.add_body(id, b));
  return id;
}

physics_world world_with_floor() {
  physics_world w(world_settings{.ground_mask = layer_bit(ground)});
  collider_desc floor;
  // Center -0.5 plus half height 0.5 puts the top of the floor at y = 0.
  floor.geometry = box_shape{{0, -0.5f, 0}, {50, 0.5f, 50}};
  floor.layer_number = ground;
  w.add_collider(floor);
  return w;
}

float height(const physics_world& w, collider_id id) { return w.collider(id)->placement.position.y; }

void run(physics_world& w, float seconds) {
  for (float t = 0; t < seconds; t += 0.02f) {
    w.integrate(0.02f);
    w.step();
  }
}

TEST(Bodies, FallAndComeToRestOnSolidGround) {
  physics_world w = world_with_floor();
  const collider_id crate = add_crate(w, {0, 5, 0});
  run(w, 0.5f);
  EXPECT_LT(height(w, crate), 5.0f);
  run(w, 2.0f);
  EXPECT_NEAR(height(w, crate), 0.5f, 1e-4f);
  EXPECT_TRUE(w.body(crate)->grounded);
  // Compared exactly: a body at rest must have stopped, not keep a small leftover speed.
  EXPECT_EQ(w.body(crate)->desc.velocity, glm::vec3(0.0f));
}

TEST(Bodies, AFastFallDoesNotPassThroughAThinFloor) {
  physics_world w(world_settings{.ground_mask = layer_bit(ground)});
  collider_desc deck;
  deck.geometry = box_shape{{0, 10, 0}, {20, 0.05f, 20}};
  deck.layer_number = ground;
  w.add_collider(deck);
  const collider_id crate = add_crate(w, {0, 12, 0});
  // At 200 units per second a slice covers 4 units, while the deck is only 0.1 thick. Testing end
  // positions alone would miss it. The crate must rest at 10.05 + 0.5 = 10.55.
  w.set_body_velocity(crate, {0, -200, 0}, {});
  run(w, 1.0f);
  EXPECT_NEAR(height(w, crate), 10.55f, 1e-3f);
}

TEST(Bodies, GroundPlaneHoldsBodiesToo) {
  // No collider lies below: the plane at -3 alone holds the crate, at -3 + 0.5 = -2.5.
  physics_world w(world_settings{.ground_height = -3.0f});
  const collider_id crate = add_crate(w, {0, 0, 0});
  run(w, 2.0f);
  EXPECT_NEAR(height(w, crate), -2.5f, 1e-4f);
}

TEST(Bodies, ExplosionThrowsLooseBodiesUpAndAwayThenFrictionStopsThem) {
  physics_world w = world_with_floor();
  const collider_id near = add_crate(w, {3, 0.5f, 0});
  const collider_id far = add_crate(w, {-6, 0.5f, 0});
  const collider_id outside = add_crate(w, {0, 0.5f, 20});
  const collider_id pinned = add_crate(w, {0, 0.5f, 3});
  w.set_kinematic(pinned, true);
  run(w, 0.1f);

  // Level with the bodies: only the lowered center the push comes from sends them upward.
  EXPECT_EQ(w.add_explosion_force(20.0f, {0, 0.5f, 0}, 10.0f, 2.0f), 2u);
  const glm::vec3 v_near = w.body(near)->desc.velocity;
  const glm::vec3 v_far = w.body(far)->desc.velocity;
  EXPECT_GT(v_near.x, 0.0f);
  EXPECT_GT(v_near.y, 0.0f);
  EXPECT_LT(v_far.x, 0.0f);
  EXPECT_GT(v_far.y, 0.0f);
  EXPECT_GT(glm::length(v_near), glm::length(v_far)) << "the push falls off with distance";
  EXPECT_EQ(w.body(outside)->desc.velocity, glm::vec3(0.0f));
  EXPECT_EQ(w.body(pinned)->desc.velocity, glm::vec3(0.0f));

  float peak = 0.0f;
  for (int k = 0; k < 50; ++k) {
    w.integrate(0.02f);
    peak = std::max(peak, height(w, near));
  }
  EXPECT_GT(peak, 1.0f);
  EXPECT_GT(w.collider(near)->placement.position.x, 4.0f);
  run(w, 5.0f);
  EXPECT_NEAR(height(w, near), 0.5f, 1e-3f);
  EXPECT_EQ(w.body(near)->desc.velocity, glm::vec3(0.0f));
  EXPECT_EQ(w.collider(pinned)->placement.position, glm::vec3(0, 0.5f, 3));
}

TEST(Bodies, WithoutUpwardModifierTheBlastPushesStraightOut) {
  physics_world w;
  const collider_id crate = add_crate(w, {4, 0, 0}, 2.0f);
  // The crate's near face is 3.5 from the center: falloff 1 - 3.5 / 7 = 0.5, mass 2.
  EXPECT_EQ(w.add_explosion_force(10.0f, {0, 0, 0}, 7.0f), 1u);
  const glm::vec3 v = w.body(crate)->desc.velocity;
  // The impulse is divided by the mass: 10 * 0.5 / 2 = 2.5.
  EXPECT_NEAR(v.x, 10.0f * 0.5f / 2.0f, 1e-5f);
  EXPECT_EQ(v.y, 0.0f);
  // With a radius of 3.4 even the near face at 3.5 is out of reach, so nothing is counted.
  EXPECT_EQ(w.add_explosion_force(10.0f, {0, 0, 0}, 3.4f), 0u);
}

TEST(Bodies, AMovedBodyIsWhereQueriesLook) {
  physics_world w;
  const collider_id crate = add_crate(w, {0, 0, 0});
  w.step();
  w.set_body_velocity(crate, {50, 0, 0}, {0, 3, 0});
  // Moves the crate 50 * 0.1 = 5 units. No step follows, so the queries below must already see the
  // new place.
  w.integrate(0.1f);
  EXPECT_TRUE(w.overlap_sphere({0, 0, 0}, 0.1f).empty());
  EXPECT_EQ(w.overlap_sphere(w.collider(crate)->placement.position, 0.1f).size(), 1u);
  EXPECT_NE(w.collider(crate)->placement.rotation, glm::quat(1, 0, 0, 0)) << "spin turns it";
}

}  // namespace
}  // namespace engine
