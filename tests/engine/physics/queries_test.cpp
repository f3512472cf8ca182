/*
 * Checks sphere overlaps and ray casts against a physics_world, from hand-placed shapes up to
 * random scenes compared with a brute-force search. Colliders go in through add(), and queries run
 * before as well as after step(), because a change made since the last step has to show at once.
 * Overlap results are compared as ordered lists, so coming back in order of creation is part of
 * what is tested. The random test uses overlaps() and intersect_ray() as its reference, so it
 * tests how the world finds candidates and not the shape maths.
 */
#include "engine/physics/physics_world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace engine {
namespace {

using ids = std::vector<collider_id>;

collider_id add(physics_world& w, const shape& s, glm::vec3 at, layer l = 0, bool trigger = false,
                std::uint64_t user = 0) {
  collider_desc d;
  d.geometry = s;
  d.placement.position = at;
  d.layer_number = l;
  d.trigger = trigger;
  d.user = user;
  return w.add_collider(d);
}

struct edge_case {
  std::string name;
  shape target;
  glm::vec3 query;
  float radius;
  bool found;
};

class OverlapSphereEdge : public ::testing::TestWithParam<edge_case> {};

// Each shape reaches exactly to x = 1 (or y = 2 along the capsule's axis).
TEST_P(OverlapSphereEdge, TouchingCountsJustOutsideDoesNot) {
  const auto& c = GetParam();
  physics_world w;
  const collider_id id = add(w, c.target, {0, 0, 0});
  const ids expected = c.found ? ids{id} : ids{};
  EXPECT_EQ(w.overlap_sphere(c.query, c.radius), expected) << "before the grid knows it";
  w.step();
  EXPECT_EQ(w.overlap_sphere(c.query, c.radius), expected) << "from the grid";
}

const sphere_shape unit_sphere{{0, 0, 0}, 1};
const box_shape unit_box{{0, 0, 0}, {1, 1, 1}};
const capsule_shape upright{{0, -1, 0}, {0, 1, 0}, 1};

// For the box edge, the point nearest to (4, 5, 0.5) is (1, 1, 0.5), 3 away along x and 4 along y
// and so 5 in all: radius 5 touches and 4.999 falls short. The capsule's side is tested at y =
// 0.7, within its straight part from -1 to 1.
INSTANTIATE_TEST_SUITE_P(
    Shapes, OverlapSphereEdge,
    ::testing::Values(edge_case{"sphere_touch", unit_sphere, {2, 0, 0}, 1.0f, true},
                      edge_case{"sphere_outside", unit_sphere, {2.001f, 0, 0}, 1.0f, false},
                      edge_case{"sphere_zero_radius_on_surface", unit_sphere, {1, 0, 0}, 0.0f, true},
                      edge_case{"box_face_touch", unit_box, {2, 0.5f, 0.5f}, 1.0f, true},
                      edge_case{"box_face_outside", unit_box, {2.001f, 0.5f, 0.5f}, 1.0f, false},
                      edge_case{"box_edge_touch", unit_box, {4, 5, 0.5f}, 5.0f, true},
                      edge_case{"box_edge_outside", unit_box, {4, 5, 0.5f}, 4.999f, false},
                      edge_case{"box_contains_query", unit_box, {0.2f, 0.1f, 0}, 0.1f, true},
                      edge_case{"capsule_side_touch", upright, {2, 0.7f, 0}, 1.0f, true},
                      edge_case{"capsule_side_outside", upright, {2.001f, 0.7f, 0}, 1.0f, false},
                      edge_case{"capsule_cap_touch", upright, {0, 3, 0}, 1.0f, true},
                      edge_case{"capsule_cap_outside", upright, {0, 3.001f, 0}, 1.0f, false}),
    [](const auto& info) { return info.param.name; });

TEST(OverlapSphere, HonoursMaskTriggersAndSwitchedOffColliders) {
  physics_world w;
  const layer ground = 1;
  const layer water = 2;
  // All four shapes contain the query point, so layer, trigger flag and enabled state alone decide
  // which ones come back.
  const collider_id a = add(w, unit_sphere, {0, 0, 0}, ground);
  const collider_id b = add(w, unit_box, {0.5f, 0, 0}, water);
  const collider_id zone = add(w, unit_box, {0, 0.5f, 0}, ground, true);
  const collider_id c = add(w, upright, {-0.5f, 0, 0}, default_layer);
  w.step();
  const glm::vec3 at{0, 0, 0};
  EXPECT_EQ(w.overlap_sphere(at, 1), (ids{a, b, c}));
  EXPECT_EQ(w.overlap_sphere(at, 1, all_layers, true), (ids{a, b, zone, c}));
  EXPECT_EQ(w.overlap_sphere(at, 1, layer_bit(ground)), (ids{a}));
  EXPECT_EQ(w.overlap_sphere(at, 1, layer_bit(ground), true), (ids{a, zone}));
  EXPECT_EQ(w.overlap_sphere(at, 1, layer_bit(ground) | layer_bit(water)), (ids{a, b}));
  EXPECT_EQ(w.overlap_sphere(at, 1, 0, true), ids{});
  EXPECT_EQ(w.overlap_sphere(at, -1), ids{});

  w.set_enabled(a, false);
  w.remove_collider(b);
  EXPECT_EQ(w.overlap_sphere(at, 1, all_layers, true), (ids{zone, c}));
  w.set_pose(c, pose{{30, 0, 0}});
  EXPECT_EQ(w.overlap_sphere(at, 1, all_layers, true), (ids{zone}));
  EXPECT_EQ(w.overlap_sphere({30, 0, 0}, 0.1f), (ids{c})) << "seen where it was moved, before any step";
}

TEST(Raycast, NearestHitWithItsColliderAndUserValue) {
  physics_world w;
  add(w, unit_box, {0, 0, 0}, 0, false, 11);
  const collider_id near = add(w, unit_sphere, {0, 0, 5}, 0, false, 22);
  add(w, upright, {0, 0, 10}, 0, false, 33);
  w.step();
  // The capsule's near surface is at z = 11, 9 away from the start. The distance is in world
  // units, not in multiples of the direction's length, which would give 3.
  auto hit = w.raycast({0, 0, 20}, {0, 0, -3}, 100.0f);  // direction need not be unit length
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->user, 33u);
  EXPECT_NEAR(hit->distance, 9.0f, 1e-4f);
  EXPECT_NEAR(glm::distance(hit->normal, glm::vec3(0, 0, 1)), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::distance(hit->point, glm::vec3(0, 0, 11)), 0.0f, 1e-4f);

  const auto all = w.raycast_all({0, 0, 20}, {0, 0, -1}, 100.0f);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].user, 33u);
  EXPECT_EQ(all[1].collider, near);
  EXPECT_EQ(all[2].user, 11u);
  // Along the ray the surfaces lie at 9 (capsule), 14 (sphere) and 19 (box), so a limit of 14.5
  // keeps two.
  EXPECT_EQ(w.raycast_all({0, 0, 20}, {0, 0, -1}, 14.5f).size(), 2u);

  // A zero direction gives no line to follow, and a NaN makes ordered comparisons false, so these
  // inputs must come back as plain misses.
  EXPECT_FALSE(w.raycast({0, 0, 20}, {0, 0, 0}, 100.0f));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(w.raycast({nan, 0, 20}, {0, 0, -1}, 100.0f));
  EXPECT_TRUE(w.raycast_all({0, 0, 20}, {0, nan, -1}, 100.0f).empty());
  EXPECT_TRUE(w.overlap_sphere({nan, 0, 0}, 1.0f).empty());
  EXPECT_FALSE(w.raycast({0, 0, 20}, {0, 0, -1}, 8.9f));
  EXPECT_FALSE(w.raycast({0, 0, 20}, {0, 0, 1}, 100.0f));
}

TEST(Raycast, EqualDistancesGoToTheLowerId) {
  physics_world w;
  const collider_id first = add(w, unit_box, {0, 0, 0});
  add(w, unit_box, {0, 0, 0});
  w.step();
  EXPECT_EQ(w.raycast({0, 10, 0}, {0, -1, 0}, 100.0f)->collider, first);
}

// Whatever the grid keeps aside or stale, queries must agree with checking every collider; so
// must the walk of a few colliders that makes no grid.
TEST(Queries, AgreeWithCheckingEveryCollider) {
  for (const int count : {300, 24}) {
    SCOPED_TRACE(count);
    // Small cells and a low limit force some colliders out of the ordinary path: the ground added
    // below is 80 wide, more than 26 cells of size 3 each way and far over the limit of 16.
    physics_world w(world_settings{.cell_size = 3.0f, .max_cells_per_collider = 16});
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(-30.0f, 30.0f);
    std::uniform_real_distribution<float> size(0.2f, 3.0f);
    std::uniform_real_distribution<float> angle(0.0f, 6.28f);
    std::vector<collider_id> all;
    for (int k = 0; k < count; ++k) {
      shape s;
      switch (k % 3) {
        case 0: s = sphere_shape{{}, size(rng)}; break;
        case 1: s = box_shape{{}, {size(rng), size(rng), size(rng)}, glm::angleAxis(angle(rng), glm::normalize(glm::vec3(1, 2, 3)))}; break;
        default: s = capsule_shape::from_axis({}, {1, 0.5f, 0.2f}, size(rng), size(rng) * 0.5f); break;
      }
      // Shape, layer and trigger flag repeat every 3, 4 and 5 colliders, so with 300 of them each
      // of the 60 combinations occurs five times.
      all.push_back(add(w, s, {pos(rng), pos(rng) * 0.2f, pos(rng)}, static_cast<layer>(k % 4), k % 5 == 0, k));
    }
    all.push_back(add(w, box_shape{{}, {40, 0.5f, 40}}, {0, -8, 0}, 1, false, 1000));  // ground
    w.step();
    // Some move after the step, so queries must merge the grid with what it does not know yet.
    const int moved = std::min(40, count / 8);
    // Of 300 colliders 37 move, up to index 252, and of 24 just 3 move, up to index 14. The second
    // round is shifted by one, so it moves different colliders.
    for (int k = 0; k < moved; ++k) w.set_pose(all[k * 7], pose{{pos(rng), pos(rng) * 0.2f, pos(rng)}});
    // And across a change of cell size, which rebuilds the grid.
    w.settings().cell_size = 5.0f;
    w.step();
    for (int k = 0; k < moved; ++k) w.set_pose(all[k * 7 + 1], pose{{pos(rng), pos(rng) * 0.2f, pos(rng)}});
    w.set_enabled(all[3], false);
    w.remove_collider(all[4]);

    // Restates the filter that the queries apply. The removed collider is still in the list of
    // ids, and its empty lookup is what drops it here.
    const auto usable = [&](collider_id id, layer_mask mask, bool triggers) {
      auto d = w.collider(id);
      return d && d->enabled && (mask & layer_bit(d->layer_number)) && (triggers || !d->trigger);
    };
    for (int q = 0; q < 200; ++q) {
      const glm::vec3 c{pos(rng), pos(rng) * 0.3f, pos(rng)};
      // Every tenth sphere has radius 45, enough to reach across much of the scene, whose centres
      // lie within 30 on each axis; the others range from 0.4 to 6.
      const float r = q % 10 == 0 ? 45.0f : size(rng) * 2.0f;
      const layer_mask mask = q % 3 == 0 ? all_layers : layer_bit(q % 4) | layer_bit(1);
      const bool triggers = q % 2 == 0;
      ids expected;
      for (collider_id id : all) {
        if (!usable(id, mask, triggers)) continue;
        const auto d = *w.collider(id);
        if (overlaps(posed_shape::from(sphere_shape{c, r}), posed_shape::from(d.geometry, d.placement))) expected.push_back(id);
      }
      ASSERT_EQ(w.overlap_sphere(c, r, mask, triggers), expected) << q;

      // Rays run from y = 20 towards y = -20, at most about 94 units, and pass through the ground
      // slab around y = -8. Each mask includes the ground's layer 1 and the slab is solid, so each
      // ray has at least one hit.
      const glm::vec3 from{pos(rng), 20.0f, pos(rng)};
      const glm::vec3 dir = glm::normalize(glm::vec3{pos(rng), -20.0f, pos(rng)} - from);
      std::optional<raycast_hit> best;
      std::size_t hits = 0;
      for (collider_id id : all) {
        if (!usable(id, mask, triggers)) continue;
        const auto d = *w.collider(id);
        auto h = intersect_ray(posed_shape::from(d.geometry, d.placement), from, dir, 200.0f);
        if (!h) continue;
        ++hits;
        // The strict comparison keeps the earlier collider on a tie, matching the rule that equal
        // distances go to the lower id.
        if (!best || h->distance < best->distance) best = raycast_hit{id, d.user, h->point, h->normal, h->distance};
      }
      const auto got = w.raycast(from, dir, 200.0f, mask, triggers);
      ASSERT_EQ(got.has_value(), best.has_value()) << q;
      if (best) {
        EXPECT_EQ(got->collider, best->collider) << q;
        EXPECT_NEAR(got->distance, best->distance, 2e-3f) << q;
      }
      ASSERT_EQ(w.raycast_all(from, dir, 200.0f, mask, triggers).size(), hits) << q;
    }
  }
}

}  // namespace
}  // namespace engine
