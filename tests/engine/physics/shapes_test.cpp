/*
 * Checks the shape maths on its own, without a physics_world: overlap between two shapes, distance
 * from a segment to a box, ray hits, and placing a local shape with a pose. Shapes are first
 * turned into a posed_shape, which overlaps(), intersect_ray() and bounds() then work on. The
 * overlap and ray tests use expected values worked out by hand, often with one case at the limit
 * and one just past it. The segment distance is instead compared with dense sampling along the
 * segment.
 */
#include "engine/physics/shapes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace engine {
namespace {

const glm::quat identity{1.0f, 0.0f, 0.0f, 0.0f};

posed_shape posed(const shape& s) { return posed_shape::from(s); }

// The expected answer holds for both argument orders. For instance, a sphere at (1.5, 1.5, 0) is
// 0.5 from the unit box along x and along y, so about 0.707 from its edge: radius 0.75 overlaps
// and 0.7 does not.
struct overlap_case {
  std::string name;
  shape a;
  shape b;
  bool expected;
};

class ShapeOverlap : public ::testing::TestWithParam<overlap_case> {};

TEST_P(ShapeOverlap, MatchesExpectedBothWaysRound) {
  const auto& c = GetParam();
  EXPECT_EQ(overlaps(posed(c.a), posed(c.b)), c.expected);
  EXPECT_EQ(overlaps(posed(c.b), posed(c.a)), c.expected);
}

const float just = 1e-3f;
// Turns 45 degrees about y, which points a vertical edge of a unit box along x. The box then
// reaches 1.414 instead of 1, so a plain unit box beside it overlaps at 2.4 and clears at 2.42,
// the limit being 2.414. In the edge-on-edge cases two such reaches meet along y, and the limit of
// 2.828 falls between 2.8 and 2.9.
const glm::quat quarter_y = glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0));

// Touching counts as overlapping; the same arrangement pushed just apart does not.
INSTANTIATE_TEST_SUITE_P(
    Edges, ShapeOverlap,
    ::testing::Values(
        overlap_case{"sphere_sphere_touch", sphere_shape{{0, 0, 0}, 1}, sphere_shape{{2, 0, 0}, 1}, true},
        overlap_case{"sphere_sphere_apart", sphere_shape{{0, 0, 0}, 1}, sphere_shape{{2 + just, 0, 0}, 1}, false},
        overlap_case{"sphere_box_face_touch", sphere_shape{{2, 0, 0}, 1}, box_shape{{0, 0, 0}, {1, 1, 1}}, true},
        overlap_case{"sphere_box_face_apart", sphere_shape{{2 + just, 0, 0}, 1}, box_shape{{0, 0, 0}, {1, 1, 1}}, false},
        overlap_case{"sphere_box_corner_inside_reach", sphere_shape{{1.5f, 1.5f, 0}, 0.75f}, box_shape{{0, 0, 0}, {1, 1, 1}}, true},
        overlap_case{"sphere_box_corner_out_of_reach", sphere_shape{{1.5f, 1.5f, 0}, 0.7f}, box_shape{{0, 0, 0}, {1, 1, 1}}, false},
        overlap_case{"sphere_rotated_box_corner", sphere_shape{{1.5f, 0, 0}, 0.1f}, box_shape{{0, 0, 0}, {1, 1, 1}, quarter_y}, true},
        overlap_case{"sphere_inside_box", sphere_shape{{0.2f, 0, 0}, 0.1f}, box_shape{{0, 0, 0}, {1, 1, 1}}, true},
        overlap_case{"sphere_capsule_side_touch", sphere_shape{{2, 0, 0}, 1}, capsule_shape{{0, -1, 0}, {0, 1, 0}, 1}, true},
        overlap_case{"sphere_capsule_side_apart", sphere_shape{{2 + just, 0, 0}, 1}, capsule_shape{{0, -1, 0}, {0, 1, 0}, 1}, false},
        overlap_case{"sphere_capsule_cap_touch", sphere_shape{{0, 3, 0}, 1}, capsule_shape{{0, -1, 0}, {0, 1, 0}, 1}, true},
        overlap_case{"sphere_capsule_cap_apart", sphere_shape{{0, 3 + just, 0}, 1}, capsule_shape{{0, -1, 0}, {0, 1, 0}, 1}, false},
        overlap_case{"box_box_face_touch", box_shape{{0, 0, 0}, {1, 1, 1}}, box_shape{{2, 0.5f, 0}, {1, 1, 1}}, true},
        overlap_case{"box_box_face_apart", box_shape{{0, 0, 0}, {1, 1, 1}}, box_shape{{2 + just, 0.5f, 0}, {1, 1, 1}}, false},
        // The rotated box's corner reaches sqrt(2) along x.
        overlap_case{"box_rotated_corner_in", box_shape{{0, 0, 0}, {1, 1, 1}, quarter_y}, box_shape{{2.4f, 0, 0}, {1, 1, 1}}, true},
        overlap_case{"box_rotated_corner_out", box_shape{{0, 0, 0}, {1, 1, 1}, quarter_y}, box_shape{{2.42f, 0, 0}, {1, 1, 1}}, false},
        // Edge-on-edge: both rotated so only a cross-product axis separates them.
        overlap_case{"box_edge_edge_apart",
                     box_shape{{0, 0, 0}, {1, 1, 1}, glm::angleAxis(glm::radians(45.0f), glm::vec3(1, 0, 0))},
                     box_shape{{0, 2.9f, 0}, {1, 1, 1}, glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 0, 1))}, false},
        overlap_case{"box_edge_edge_in",
                     box_shape{{0, 0, 0}, {1, 1, 1}, glm::angleAxis(glm::radians(45.0f), glm::vec3(1, 0, 0))},
                     box_shape{{0, 2.8f, 0}, {1, 1, 1}, glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 0, 1))}, true},
        overlap_case{"box_capsule_side_touch", box_shape{{0, 0, 0}, {1, 1, 1}}, capsule_shape{{2, -3, 0}, {2, 3, 0}, 1}, true},
        overlap_case{"box_capsule_side_apart", box_shape{{0, 0, 0}, {1, 1, 1}}, capsule_shape{{2 + just, -3, 0}, {2 + just, 3, 0}, 1}, false},
        overlap_case{"box_capsule_end_touch", box_shape{{0, 0, 0}, {1, 1, 1}}, capsule_shape{{0, 2, 0}, {0, 5, 0}, 1}, true},
        overlap_case{"box_capsule_end_apart", box_shape{{0, 0, 0}, {1, 1, 1}}, capsule_shape{{0, 2 + just, 0}, {0, 5, 0}, 1}, false},
        overlap_case{"box_capsule_through", box_shape{{0, 0, 0}, {1, 1, 1}}, capsule_shape{{-5, 0, 0}, {5, 0, 0}, 0.1f}, true},
        // The segment runs along x + z = 2.2, 0.1414 from the box's (1, 1) vertical edge.
        overlap_case{"box_capsule_diagonal_past_edge", box_shape{{0, 0, 0}, {1, 1, 1}},
                     capsule_shape{{7.2f, 0, -5}, {-5, 0, 7.2f}, 0.14f}, false},
        overlap_case{"box_capsule_diagonal_at_edge", box_shape{{0, 0, 0}, {1, 1, 1}},
                     capsule_shape{{7.2f, 0, -5}, {-5, 0, 7.2f}, 0.1415f}, true},
        overlap_case{"capsule_capsule_parallel_touch", capsule_shape{{0, -1, 0}, {0, 1, 0}, 1}, capsule_shape{{2, -5, 0}, {2, 0, 0}, 1}, true},
        overlap_case{"capsule_capsule_parallel_apart", capsule_shape{{0, -1, 0}, {0, 1, 0}, 1}, capsule_shape{{2 + just, -5, 0}, {2 + just, 0, 0}, 1}, false},
        overlap_case{"capsule_capsule_crossed_touch", capsule_shape{{-1, 0, 0}, {1, 0, 0}, 0.5f}, capsule_shape{{0, 1, -1}, {0, 1, 1}, 0.5f}, true},
        overlap_case{"capsule_capsule_crossed_apart", capsule_shape{{-1, 0, 0}, {1, 0, 0}, 0.5f}, capsule_shape{{0, 1 + just, -1}, {0, 1 + just, 1}, 0.5f}, false}),
    [](const auto& info) { return info.param.name; });

// Reference answer for a box centred on the origin and aligned with the axes, and a segment from p
// to p + d. It keeps the smallest of 20001 evenly spaced samples, so apart from rounding it can
// only overestimate.
float brute_segment_box_distance_sq(glm::vec3 p, glm::vec3 d, glm::vec3 half) {
  float best = 1e30f;
  for (int i = 0; i <= 20000; ++i) {
    const glm::vec3 q = p + d * (static_cast<float>(i) / 20000.0f);
    // Per axis, how far the point sticks out of the box, or 0 where it is within. With half sizes
    // of 1, (3, 0.5, -2) gives (2, 0, 1) and a squared distance of 5.
    const glm::vec3 out = glm::max(glm::abs(q) - half, glm::vec3(0.0f));
    best = std::min(best, glm::dot(out, out));
  }
  return best;
}

TEST(SegmentBoxDistance, MatchesDenseSampling) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-4.0f, 4.0f);
  std::uniform_real_distribution<float> h(0.2f, 2.0f);
  for (int k = 0; k < 300; ++k) {
    const glm::vec3 p{u(rng), u(rng), u(rng)};
    const glm::vec3 d{u(rng), u(rng), u(rng)};
    const glm::vec3 half{h(rng), h(rng), h(rng)};
    const float exact = segment_box_distance_sq(p, d, half);
    const float sampled = brute_segment_box_distance_sq(p, d, half);
    ASSERT_LE(exact, sampled + 1e-4f) << k;
    // A segment is at most about 6.93 long, so neighbouring samples are within 0.00035 of each
    // other and the roots should agree well inside 0.002.
    ASSERT_NEAR(std::sqrt(exact), std::sqrt(sampled), 2e-3f) << k;
  }
}

TEST(ShapeRay, HitsSphereBoxAndCapsuleAtTheSurface) {
  const glm::vec3 down{0, -1, 0};
  struct ray_case {
    shape s;
    float distance;
    glm::vec3 normal;
  };
  // Rays start at y = 10, so the distance is 10 minus the height of the shape's top: the upright
  // capsule ends at 1 + 0.5 and gives 8.5. The box turned by 180 degrees is hit on its local
  // underside, so its normal has to be rotated back into world space.
  const ray_case cases[] = {
      {sphere_shape{{0, 0, 0}, 2}, 8.0f, {0, 1, 0}},
      {box_shape{{0, 0, 0}, {3, 1, 3}}, 9.0f, {0, 1, 0}},
      {box_shape{{0, 0, 0}, {1, 1, 1}, glm::angleAxis(glm::radians(180.0f), glm::vec3(1, 0, 0))}, 9.0f, {0, 1, 0}},
      {capsule_shape{{0, -1, 0}, {0, 1, 0}, 0.5f}, 8.5f, {0, 1, 0}},   // along the axis: the cap
      {capsule_shape{{-3, 0, 0}, {3, 0, 0}, 0.5f}, 9.5f, {0, 1, 0}},   // across: the side
  };
  for (const auto& c : cases) {
    auto hit = intersect_ray(posed(c.s), {0, 10, 0}, down, 100.0f);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, c.distance, 1e-4f);
    EXPECT_NEAR(hit->point.y, 10.0f - c.distance, 1e-4f);
    EXPECT_NEAR(glm::distance(hit->normal, c.normal), 0.0f, 1e-4f);
    EXPECT_FALSE(intersect_ray(posed(c.s), {0, 10, 0}, down, c.distance - 0.01f)) << "beyond max distance";
    EXPECT_FALSE(intersect_ray(posed(c.s), {0, 10, 0}, -down, 100.0f)) << "pointing away";
  }
}

// A camera ray reaches far: the hit must stay accurate hundreds of metres out, not just near
// the origin. Each target is hit 0.3 off its axis, where the surface is 0.4 in front of it.
TEST(ShapeRay, FarHitsKeepTheirPrecision) {
  const glm::vec3 dir = glm::normalize(glm::vec3(0.0f, 0.0f, -1.0f));
  // Squared distances can lose the radius at this range: 3000 squared is 9,000,000, where
  // neighbouring floats are 1 apart, so a squared radius of 0.25 vanishes when added or
  // subtracted.
  for (float far : {100.0f, 800.0f, 3000.0f}) {
    const shape targets[] = {sphere_shape{{0, 0.3f, -far}, 0.5f},
                             capsule_shape{{-4, 0.3f, -far}, {4, 0.3f, -far}, 0.5f}};
    for (const shape& s : targets) {
      auto hit = intersect_ray(posed(s), {0, 0, 0}, dir, 2.0f * far);
      ASSERT_TRUE(hit) << far;
      EXPECT_NEAR(hit->distance, far - 0.4f, 2e-4f * far / 100.0f) << far;
      // The ray meets the surface 0.3 below the centre, so the unit normal's y is -0.3 / 0.5.
      EXPECT_NEAR(hit->normal.y, -0.6f, 1e-2f) << far;
    }
  }
}

TEST(ShapeRay, TangentHitsAndInsideStartsAtZero) {
  const glm::vec3 x{1, 0, 0};
  // Grazing the top of each shape at y = 1.
  EXPECT_TRUE(intersect_ray(posed(sphere_shape{{0, 0, 0}, 1}), {-5, 1, 0}, x, 100.0f));
  EXPECT_TRUE(intersect_ray(posed(box_shape{{0, 0, 0}, {1, 1, 1}}), {-5, 1, 0}, x, 100.0f));
  EXPECT_TRUE(intersect_ray(posed(capsule_shape{{0, 0, -2}, {0, 0, 2}, 1}), {-5, 1, 0}, x, 100.0f));
  EXPECT_FALSE(intersect_ray(posed(box_shape{{0, 0, 0}, {1, 1, 1}}), {-5, 1.001f, 0}, x, 100.0f));

  for (const shape& s : {shape{sphere_shape{{0, 0, 0}, 1}}, shape{box_shape{{0, 0, 0}, {1, 1, 1}}},
                         shape{capsule_shape{{0, 0, -2}, {0, 0, 2}, 1}}}) {
    // The start is about 0.37 from the origin and so inside each of the three shapes. With no
    // surface crossed on the way in, the result is a hit at exactly 0 with the normal set against
    // the ray.
    auto hit = intersect_ray(posed(s), {0.1f, 0.2f, 0.3f}, x, 100.0f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->distance, 0.0f);
    EXPECT_EQ(hit->normal, -x);
  }
}

TEST(PosedShape, PoseMovesAndTurnsTheLocalShape) {
  // The turn comes before the move: (0, 2, 0) turns into (-2, 0, 0) and then moves to (8, 0, 0).
  // In the opposite order it would end at (-2, 10, 0).
  const pose p{{10, 0, 0}, glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1))};
  // A capsule along local y lies along world -x after a quarter turn about z.
  const posed_shape c = posed_shape::from(capsule_shape{{0, 0, 0}, {0, 2, 0}, 0.5f}, p);
  EXPECT_NEAR(glm::distance(c.p1, glm::vec3(8, 0, 0)), 0.0f, 1e-5f);
  // The box's centre (1, 0, 0) turns to (0, 1, 0) and moves to (10, 1, 0), while its half sizes
  // along x and y swap, giving (1, 2, 1). Centre minus and plus half sizes are the bounds expected
  // below.
  const aabb b = posed_shape::from(box_shape{{1, 0, 0}, {2, 1, 1}}, p).bounds();
  EXPECT_NEAR(glm::distance(b.min, glm::vec3(9, -1, -1)), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::distance(b.max, glm::vec3(11, 3, 1)), 0.0f, 1e-5f);
}

}  // namespace
}  // namespace engine
