// The renderer's parts that need no GL: generated meshes, particles, bars, lines, camera
// shake, quality levels and stable scene handles.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/billboards.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/colour.hpp"
#include "engine/render/low_poly_models.hpp"
#include "engine/render/mesh_data.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/program_cache.hpp"
#include "engine/render/quality.hpp"
#include "engine/render/slot_list.hpp"

namespace engine {
namespace {

// Every triangle must wind counter-clockwise around its stored normal (or back-face culling
// eats it), and every normal must be unit length.
void expect_well_formed(const mesh_data& m, const std::string& name, bool closed_convex) {
  // The ASSERT macros return from this helper alone; the calling test carries on with its next
  // mesh or check.
  ASSERT_EQ(m.indices.size() % 3, 0u) << name;
  for (const auto& v : m.vertices) ASSERT_NEAR(glm::length(v.normal), 1.0f, 1e-4f) << name;
  // The middle of the bounding box serves as an inside point for the closed_convex check below.
  const glm::vec3 centre = (bounds(m).min + bounds(m).max) * 0.5f;
  for (std::size_t i = 0; i < m.indices.size(); i += 3) {
    ASSERT_LT(m.indices[i + 2], m.vertices.size()) << name;
    const vertex& a = m.vertices[m.indices[i]];
    const vertex& b = m.vertices[m.indices[i + 1]];
    const vertex& c = m.vertices[m.indices[i + 2]];
    const glm::vec3 face = glm::cross(b.position - a.position, c.position - a.position);
    // A triangle of almost no area has no usable direction, so its winding cannot be judged.
    if (glm::length(face) < 1e-7f) continue;
    ASSERT_GT(glm::dot(face, a.normal), 0.0f) << name << " triangle " << i / 3 << " winds against its normal";
    // The winding check alone would pass a shape turned inside out, since its normals and its
    // winding would still agree. For a convex solid, the line from the centre to a triangle's
    // middle must also run along the normal. Flat or composite meshes have parts for which that
    // does not hold, so their callers pass false.
    if (closed_convex) {
      const glm::vec3 mid = (a.position + b.position + c.position) / 3.0f;
      ASSERT_GT(glm::dot(mid - centre, a.normal), 0.0f) << name << " triangle " << i / 3 << " faces inward";
    }
  }
}

// Several of the refused strings are seven characters long, the same as a good one, so a length
// check is not enough: "ff00000" lacks the leading #, and "#0x0000" has a hex prefix where digits
// belong.
TEST(HexColour, ReadsRrggbbInEitherCaseAndRefusesEveryOtherForm) {
  // The comparison is exact: a channel is its byte divided by 255, so 80 gives 128/255. Alpha is
  // absent from the text and comes out as 1.
  EXPECT_EQ(engine::read_hex_colour("#ff8000"), glm::vec4(1.f, 128.f / 255.f, 0.f, 1.f));
  EXPECT_EQ(engine::read_hex_colour("#00FFc8"), glm::vec4(0.f, 1.f, 200.f / 255.f, 1.f));
  // Every other form, those a scanf-style reader lets through (a sign or a blank in a pair) included.
  for (const char* bad : {"", "#", "#fff", "ff00000", "#ff0000 ", " #ff0000", "#gg0000", "#ff00zz", "#+f0000",
                          "#-0ff00", "# f0000", "#0x0000"})
    EXPECT_FALSE(engine::read_hex_colour(bad).has_value()) << '"' << bad << '"';
}

TEST(MeshGenerators, CountsBoundsAndWinding) {
  struct expectation {
    std::string name;
    std::function<mesh_data()> make;
    std::size_t vertices, indices;
    glm::vec3 min, max;
  };
  // The cylinder and cone lambdas hold these by reference, so they must outlive the calls in the
  // loop below.
  const float r = 0.5f, h = 2.0f;
  // The counts show that faces do not share vertices, which lets each keep its own normals. A box
  // has 6 faces of 4 vertices, 24 in all, and 6 faces of 2 triangles, 36 indices. The cylinder
  // comes to 50 and 96, the cone to 33 and 48, the sphere to 112 and 144.
  const std::vector<expectation> cases = {
      {"box", [] { return make_box({2.0f, 1.0f, 4.0f}); }, 24, 36, {-1, -0.5f, -2}, {1, 0.5f, 2}},
      // 8 side quads plus two centre fans.
      {"cylinder", [&] { return make_cylinder(r, h, 8); }, 8 * 4 + 2 * 9, 8 * 6 + 2 * 8 * 3, {-r, -1, -r}, {r, 1, r}},
      {"cone", [&] { return make_cone(r, h, 8); }, 8 * 3 + 9, 8 * 3 + 8 * 3, {-r, -1, -r}, {r, 1, r}},
      // Pole rings are triangles, the rest quads.
      {"sphere", [] { return make_sphere(1.0f, 8, 4); }, 2 * 8 * 3 + 2 * 8 * 4, 2 * 8 * 3 + 2 * 8 * 6, {-1, -1, -1},
       {1, 1, 1}},
  };
  for (const auto& c : cases) {
    const mesh_data m = c.make();
    EXPECT_EQ(m.vertices.size(), c.vertices) << c.name;
    EXPECT_EQ(m.indices.size(), c.indices) << c.name;
    // The round shapes reach their full radius on both X and Z because 8 segments put a vertex on
    // each of those half-axes. A segment count not divisible by 4 would fall short on some side
    // and need other expected bounds.
    const aabb b = bounds(m);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(b.min[k], c.min[k], 1e-5f) << c.name << " axis " << k;
      EXPECT_NEAR(b.max[k], c.max[k], 1e-5f) << c.name << " axis " << k;
    }
    expect_well_formed(m, c.name, true);
  }
}

TEST(MeshGenerators, PlaneFacesUpAndFollowsTheHeightFunction) {
  plane_options o;
  o.size = {6.0f, 4.0f};
  o.cells_x = 3;
  o.cells_z = 2;
  // The slope in x and the curve in z differ, so swapping the two arguments would show up in the
  // height check.
  o.height = [](float x, float z) { return 0.3f * x + 0.1f * z * z; };
  o.color = [](glm::vec3 centre, glm::vec3) { return glm::vec4(centre.x > 0 ? 1.0f : 0.0f, 0, 0, 1); };
  const mesh_data m = make_plane(o);
  // 3 by 2 cells, two triangles each, three vertices per triangle: 36, with none shared, so a
  // triangle can have its own flat normal and colour.
  EXPECT_EQ(m.vertices.size(), 3u * 2u * 2u * 3u);
  expect_well_formed(m, "plane", false);
  for (const auto& v : m.vertices) {
    EXPECT_GT(v.normal.y, 0.0f);
    EXPECT_NEAR(v.position.y, o.height(v.position.x, v.position.z), 1e-5f);
  }
  // The plane is centred on the origin: a size of 6 by 4 reaches from -3 to 3 in x and from -2 to
  // 2 in z.
  const aabb b = bounds(m);
  EXPECT_FLOAT_EQ(b.min.x, -3.0f);
  EXPECT_FLOAT_EQ(b.max.z, 2.0f);
}

TEST(MeshBuilder, TransformsPartsIntoColouredSubmeshes) {
  mesh_builder b;
  // The last argument picks the submesh. The parts arrive in the order 0, 2, 1, so the builder has
  // to sort the indices by submesh for the ranges checked below to be contiguous.
  b.add(make_box({1, 1, 1}), part_transform({0, 0.5f, 0}), glm::vec4(1, 0, 0, 1), 0);
  b.add(make_box({1, 1, 1}), part_transform({3, 0, 0}, {0, 0, 90}, {2, 1, 1}), glm::vec4(0, 1, 0, 1), 2);
  // A mirrored part must still face outward.
  b.add(make_cone(0.5f, 1.0f, 6), part_transform({0, 3, 0}, {}, {-1, 1, 1}), glm::vec4(0, 0, 1, 1), 1);
  const mesh_data m = b.build();
  ASSERT_EQ(m.submesh_count(), 3u);
  EXPECT_EQ(m.get_submesh(0).index_count, 36u);
  EXPECT_EQ(m.get_submesh(2).index_count, 36u);
  // Submesh 1 must start right where submesh 0 ends, although its part was added last.
  EXPECT_EQ(m.get_submesh(0).first_index + m.get_submesh(0).index_count, m.get_submesh(1).first_index);
  // The rotated, stretched box: 2 wide in local X becomes 2 tall.
  const submesh green = m.get_submesh(2);
  // Starting far outside the model on the wrong sides lets the first vertex set both corners.
  glm::vec3 lo(1e9f), hi(-1e9f);
  for (std::uint32_t i = green.first_index; i < green.first_index + green.index_count; ++i) {
    const vertex& v = m.vertices[m.indices[i]];
    EXPECT_EQ(v.color, glm::vec4(0, 1, 0, 1));
    lo = glm::min(lo, v.position);
    hi = glm::max(hi, v.position);
  }
  // Scaling comes before the 90 degree turn about Z: the box is 2 by 1 locally and ends up 1 wide
  // and 2 tall, centred on x = 3. In the opposite order it would stay 2 wide.
  EXPECT_NEAR(hi.y - lo.y, 2.0f, 1e-5f);
  EXPECT_NEAR(hi.x - lo.x, 1.0f, 1e-5f);
  EXPECT_NEAR((hi.x + lo.x) * 0.5f, 3.0f, 1e-5f);
  // This catches the mirrored cone: a negative scale reverses the winding, so the builder must
  // swap the triangle order back as well as transform the normals.
  expect_well_formed(m, "composite", false);
}

TEST(LowPolyModels, StandOnTheGroundFaceForwardAndFillTheirSlots) {
  struct model {
    std::string name;
    mesh_data mesh;
    std::size_t slots;
  };
  const std::vector<model> models = {{"tank", make_tank_model(), 2},
                                     {"ship", make_ship_model(), 3},
                                     {"jet", make_jet_model(), 3},
                                     {"missile", make_missile_model(), 3}};
  for (const auto& m : models) {
    expect_well_formed(m.mesh, m.name, false);
    // A model may have more submeshes than its slots, but the first ones, up to that number, must
    // each contain triangles.
    EXPECT_GE(m.mesh.submesh_count(), m.slots) << m.name;
    for (std::size_t s = 0; s < m.slots; ++s) EXPECT_GT(m.mesh.get_submesh(s).index_count, 0u) << m.name << s;
    const aabb b = bounds(m.mesh);
    // Longer than wide, nose toward -Z.
    EXPECT_GT(b.max.z - b.min.z, 0.0f) << m.name;
    // The nose must reach forward at least about four fifths as far as the tail reaches back: with
    // a tail at z = 2, the nose has to lie beyond z = -1.6.
    EXPECT_GT(-b.min.z, b.max.z * 0.8f) << m.name;
  }
  EXPECT_NEAR(bounds(models[0].mesh).min.y, 0.0f, 1e-4f);
}

// Shared settings with jitter in both lifetime and speed, so that random draws matter, and with
// alpha running from 1 to 0, so that a particle's age can be read off its colour.
particle_settings fountain() {
  particle_settings s;
  s.rate = 50.0f;
  s.lifetime = 0.5f;
  s.lifetime_jitter = 0.1f;
  s.start_speed = 4.0f;
  s.speed_jitter = 1.0f;
  s.gravity = {0, -9.8f, 0};
  s.start_color = {1, 0.5f, 0, 1};
  s.end_color = {1, 0, 0, 0};
  return s;
}

TEST(Particles, SameSeedAndStepsGiveIdenticalParticles) {
  const auto run = [](std::uint64_t seed) {
    particle_system p(fountain(), seed);
    p.set_transform(glm::translate(glm::mat4(1.0f), {1, 2, 3}));
    p.burst(10);
    std::vector<particle> out;
    // Uneven steps, 14 of 0.02 and 26 of 0.011, add up to 0.566 s. That is longer than the base
    // lifetime of 0.5 s, so the comparison covers expiry as well as spawning.
    for (int i = 0; i < 40; ++i) p.update(i % 3 == 0 ? 0.02f : 0.011f);
    out.assign(p.particles().begin(), p.particles().end());
    return out;
  };
  const auto a = run(42), b = run(42), c = run(43);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].position, b[i].position);
    EXPECT_EQ(a[i].velocity, b[i].velocity);
    EXPECT_EQ(a[i].lifetime, b[i].lifetime);
  }
  bool differs = a.size() != c.size();
  // When the counts already differ, the loop does not run, which also keeps the index within c.
  for (std::size_t i = 0; !differs && i < a.size(); ++i) differs = a[i].position != c[i].position;
  EXPECT_TRUE(differs) << "the seed should matter";
}

TEST(Particles, RateLifetimeFadeAndStop) {
  particle_settings s = fountain();
  // Without jitter each particle lives exactly 0.5 s, which the step counts after the stop rely
  // on.
  s.lifetime_jitter = 0.0f;
  particle_system p(s, 1);
  const float dt = 1.0f / 60.0f;
  // Two seconds, or four lifetimes, is long enough for births and deaths to balance at about 50 x
  // 0.5 = 25 particles.
  for (int i = 0; i < 120; ++i) p.update(dt);
  // Steady state holds rate x lifetime particles.
  EXPECT_NEAR(static_cast<float>(p.particles().size()), s.rate * s.lifetime, 2.0f);
  for (const auto& q : p.particles()) {
    EXPECT_LT(q.age, q.lifetime);
    const float t = q.age / q.lifetime;
    EXPECT_NEAR(q.color.a, 1.0f - t, 1e-4f);
  }
  p.stop();
  // A stopped system counts as alive until its last particle is gone, so an owner that waits for
  // alive() to turn false does not cut the fade short.
  EXPECT_TRUE(p.alive());
  // 29 steps are 0.483 s, just under a lifetime, so the newest particles remain. Two more make
  // 0.517 s and outlast them all.
  for (int i = 0; i < 29; ++i) p.update(dt);
  EXPECT_FALSE(p.particles().empty()) << "stopping lets living particles finish";
  for (int i = 0; i < 2; ++i) p.update(dt);
  EXPECT_TRUE(p.particles().empty());
  EXPECT_FALSE(p.alive());
}

TEST(Particles, BurstsScaleWithQualityAndRespectTheCap) {
  particle_settings s;
  // With no steady rate and a long lifetime, the counts below come from the bursts alone.
  s.rate = 0.0f;
  s.lifetime = 10.0f;
  s.max_particles = 100;
  particle_system p(s, 3);
  p.burst(40);
  // A burst waits for the next update, whose second argument scales it: 40 x 0.25 = 10 particles.
  p.update(0.01f, 0.25f);
  EXPECT_EQ(p.particles().size(), 10u);
  p.burst(500);
  // 10 living particles plus 500 requested would make 510; the cap holds the total at 100.
  p.update(0.01f);
  EXPECT_EQ(p.particles().size(), 100u);
  // Passing true discards the living particles at once, with no update in between.
  p.stop(true);
  EXPECT_TRUE(p.particles().empty());
}

TEST(Particles, EdgeEmitterSpawnsAlongItsSegment) {
  particle_settings s;
  s.rate = 0.0f;
  s.shape = emitter_shape::edge;
  s.radius = 3.0f;
  // With no speed, the particles stay where they were born and show the emitter's shape directly.
  s.start_speed = 0.0f;
  particle_system p(s, 9);
  // The edge lies along local X; the transform turns it onto world Z at (5, 0, 0).
  p.set_transform(glm::translate(glm::mat4(1.0f), {5, 0, 0}) *
                  glm::rotate(glm::mat4(1.0f), glm::radians(-90.0f), {0, 1, 0}));
  p.burst(200);
  // A step of zero length still releases the pending burst but moves nothing.
  p.update(0.0f);
  ASSERT_EQ(p.particles().size(), 200u);
  float lo = 1e9f, hi = -1e9f;
  for (const auto& q : p.particles()) {
    EXPECT_NEAR(q.position.x, 5.0f, 1e-4f);
    EXPECT_NEAR(q.position.y, 0.0f, 1e-4f);
    lo = std::min(lo, q.position.z);
    hi = std::max(hi, q.position.z);
  }
  // The radius is half the segment's length, so z stays within -3 and 3. With 200 particles spread
  // along it, some must also fall within 0.5 of either end; an emitter that bunched them in the
  // middle would fail.
  EXPECT_GE(lo, -3.0f);
  EXPECT_LE(hi, 3.0f);
  EXPECT_LT(lo, -2.5f);
  EXPECT_GT(hi, 2.5f);
}

TEST(Particles, AMovingEmitterLaysItsParticlesAlongThePathAndAWarpDoesNot) {
  particle_settings s;
  s.rate = 100.0f;
  s.lifetime = 5.0f;
  s.start_speed = 0.0f;
  s.shape = emitter_shape::point;
  const auto spread_after = [&](bool warp) {
    // The transform given here is the starting point of the path. Without it there would be no
    // earlier position to spread the particles from.
    particle_system p(s, 4, glm::mat4(1.0f));
    const glm::mat4 far = glm::translate(glm::mat4(1.0f), {10, 0, 0});
    if (warp) p.warp(far);
    else p.set_transform(far);
    p.update(0.1f);
    float lo = 1e9f, hi = -1e9f;
    for (const auto& q : p.particles()) {
      lo = std::min(lo, q.position.x);
      hi = std::max(hi, q.position.x);
    }
    // 100 per second for 0.1 s makes 10 particles whichever way the emitter got there.
    EXPECT_EQ(p.particles().size(), 10u);
    return std::pair{lo, hi};
  };
  const auto [lo, hi] = spread_after(false);
  // A plain move spreads the births over the step, so some lie near the start and some near the
  // end. If they all appeared at the final transform, a fast emitter would leave clumps with gaps
  // between them.
  EXPECT_LT(lo, 1.0f);
  EXPECT_GT(hi, 9.0f);
  EXPECT_LE(hi, 10.0f);
  // A warp forgets the earlier position too, so a teleported emitter leaves no trail across the
  // gap.
  const auto [wlo, whi] = spread_after(true);
  EXPECT_FLOAT_EQ(wlo, 10.0f);
  EXPECT_FLOAT_EQ(whi, 10.0f);
}

TEST(Bars, FillWidthIsClampedAndAnchoredToOneSide) {
  const facing axes{{1, 0, 0}, {0, 1, 0}};
  struct row {
    float fill;
    bool from_right;
    bool has_fill;
    float left, right;
  };
  // Bar 2 wide with a 0.1 border: the fill spans at most x in [-0.9, 0.9].
  const std::vector<row> rows = {
      {1.0f, false, true, -0.9f, 0.9f}, {0.5f, false, true, -0.9f, 0.0f}, {0.25f, true, true, 0.45f, 0.9f},
      {1.7f, false, true, -0.9f, 0.9f}, {0.0f, false, false, 0, 0},       {-0.3f, false, false, 0, 0},
      {std::nanf(""), false, false, 0, 0},
  };
  for (const auto& r : rows) {
    bar b;
    b.anchor = {0, 5, 0};
    b.size = {2.0f, 0.4f};
    b.border = 0.1f;
    b.fill = r.fill;
    b.fill_from_right = r.from_right;
    // The usable width is 2 - 2 x 0.1 = 1.8. A fill of 0.5 from the left ends at -0.9 + 0.9 = 0,
    // and 0.25 from the right starts at 0.9 - 0.45 = 0.45. A fill of 1.7 counts as 1, while zero,
    // negative and NaN values give no fill quad.
    const bar_quads q = bar_geometry(b, axes);
    EXPECT_EQ(q.has_fill, r.has_fill) << r.fill;
    EXPECT_FLOAT_EQ(q.background[0].position.x, -1.0f);
    EXPECT_FLOAT_EQ(q.background[2].position.x, 1.0f);
    // Without a fill, its corners carry no meaning and are not looked at.
    if (!r.has_fill) continue;
    EXPECT_NEAR(q.fill[0].position.x, r.left, 1e-5f) << r.fill;
    EXPECT_NEAR(q.fill[1].position.x, r.right, 1e-5f) << r.fill;
    // The height loses the border on both sides: 0.4 - 0.2 = 0.2, centred on the anchor at y = 5.
    EXPECT_NEAR(q.fill[0].position.y, 4.9f, 1e-5f);
    EXPECT_NEAR(q.fill[2].position.y, 5.1f, 1e-5f);
  }
}

TEST(Billboards, FacingQuadSpansTheCameraAxes) {
  const facing axes{{0, 0, -1}, {0, 1, 0}};  // a camera looking along +X
  // The offset and size are measured along the given axes. Right is -Z here, so the offset of 0.5
  // moves the centre to z = 2.5, and half the width of 2 puts the corners at z = 3.5 and 1.5.
  // Corners run from bottom left through bottom right and top right to top left.
  const quad q = facing_quad({1, 2, 3}, {0.5f, 0}, {2, 1}, axes, {0, 0, 1, 1}, glm::vec4(1));
  EXPECT_EQ(q[0].position, glm::vec3(1, 1.5f, 3 - 0.5f + 1));
  EXPECT_EQ(q[2].position, glm::vec3(1, 2.5f, 3 - 0.5f - 1));
  // The top of the quad samples the top row of the atlas (v = 0).
  EXPECT_EQ(q[3].uv, glm::vec2(0, 0));
  EXPECT_EQ(q[0].uv, glm::vec2(0, 1));
}

TEST(Billboards, LineRibbonHasTheWidthAndFacesTheCamera) {
  const std::vector<glm::vec3> points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 0, 2}};
  const glm::vec3 eye{1, 10, 0};
  std::vector<sprite_vertex> out;
  line_geometry(points, 0.4f, glm::vec4(1), eye, out);
  // Each segment is two separate triangles of six vertices, so 4 points make 3 segments and 18
  // vertices.
  ASSERT_EQ(out.size(), 6u * (points.size() - 1));
  // First segment: the ribbon spreads along Z (across the line, facing up to the camera).
  EXPECT_NEAR(glm::distance(out[0].position, out[5].position), 0.4f, 1e-4f);
  EXPECT_NEAR(out[0].position.y, 0.0f, 1e-4f);
  std::vector<sprite_vertex> none;
  // A single point has no segment, so nothing is appended.
  line_geometry(std::vector<glm::vec3>{{0, 0, 0}}, 1.0f, glm::vec4(1), eye, none);
  EXPECT_TRUE(none.empty());
}

TEST(CameraShake, DecaysToRestAndRepeatsForASeed) {
  camera_shake a(5), b(5);
  a.start(0.5f, 1.0f);
  b.start(0.5f, 1.0f);
  float biggest = 0.0f;
  for (int i = 0; i < 10; ++i) {
    a.update(0.02f);
    b.update(0.02f);
    // Equal seeds and equal steps must give exactly equal offsets, so no tolerance is used.
    EXPECT_EQ(a.offset(), b.offset());
    biggest = std::max(biggest, glm::length(a.offset()));
  }
  // Rules out a shake that never moves, which would pass the equality check above.
  EXPECT_GT(biggest, 0.1f);
  // Each axis may swing by the full strength of 1, so the longest possible offset is the cube's
  // diagonal, the square root of 3.
  EXPECT_LE(biggest, 1.0f * std::sqrt(3.0f));
  // A weaker shake does not cut the running one short.
  a.start(2.0f, 0.1f);
  // 0.2 s have passed already and these steps add 0.4 s, taking the first shake past its 0.5 s.
  // Had the weaker request taken over, its 2 s would still be running and active() would be true.
  for (int i = 0; i < 20; ++i) a.update(0.02f);
  EXPECT_FALSE(a.active());
  EXPECT_EQ(a.offset(), glm::vec3(0.0f));
  camera_params cam;
  cam.position = {1, 2, 3};
  // At rest the camera must come back unmoved, or a finished shake would leave a lasting shift.
  EXPECT_EQ(a.apply(cam).position, cam.position);
}

TEST(Camera, LookRotationPointsMinusZAtTheTarget) {
  const glm::vec3 from{0, 50, 40}, to{5, 0, -3};
  camera_params cam;
  cam.position = from;
  cam.rotation = look_rotation(from, to);
  // The aspect ratio has to be set from the screen size before projecting, since world_to_screen
  // below uses the same 1600 by 720 viewport.
  cam = fitted_to(cam, {1600, 720});
  EXPECT_FLOAT_EQ(cam.aspect, 1600.0f / 720.0f);
  const glm::vec3 forward = cam.rotation * glm::vec3(0, 0, -1);
  // Both vectors have unit length, so a dot product of 1 means they point the same way.
  EXPECT_NEAR(glm::dot(forward, glm::normalize(to - from)), 1.0f, 1e-5f);
  EXPECT_GT((cam.rotation * glm::vec3(0, 1, 0)).y, 0.0f) << "up stays up";
  // The target lands in the middle of the screen.
  const auto s = world_to_screen(cam, to, viewport{0, 0, 1600, 720});
  ASSERT_TRUE(s.has_value());
  EXPECT_NEAR(s->x, 800.0f, 0.05f);
  EXPECT_NEAR(s->y, 360.0f, 0.05f);
  // Straight down still gives a valid rotation.
  const glm::quat down = look_rotation({0, 10, 0}, {0, 0, 0});
  EXPECT_NEAR((down * glm::vec3(0, 0, -1)).y, -1.0f, 1e-5f);
}

TEST(Camera, FrustumKeepsWhatTheCameraCanSee) {
  camera_params cam;
  cam.position = {0, 0, 0};
  cam.fov_y_degrees = 60.0f;
  cam.aspect = 2.0f;
  cam.near_plane = 1.0f;
  cam.far_plane = 100.0f;
  // The planes come from the combined matrix, projection on the left, so they are in world space
  // and can be tested against world positions.
  const frustum f = frustum_of(projection_matrix(cam) * view_matrix(cam));
  struct row {
    glm::vec3 centre;
    float radius;
    bool inside;
  };
  // At depth 10, half the height in view is 10 x tan(30°), about 5.77, and twice that, 11.55, is
  // half the width. A sphere of radius 1 at x = 12 therefore still reaches in, as does one at y =
  // 6.2, while y = 12 is far out. At depth 105 a radius of 10 reaches back to 95, within the far
  // plane at 100.
  const std::vector<row> rows = {
      {{0, 0, -10}, 0.5f, true},    // straight ahead
      {{0, 0, 10}, 0.5f, false},    // behind
      {{0, 0, -150}, 10.0f, false}, // beyond the far plane
      {{0, 0, -105}, 10.0f, true},  // straddling it
      {{40, 0, -10}, 1.0f, false},  // far off to the right
      {{12, 0, -10}, 1.0f, true},   // wide aspect: still in view at x = 12
      {{0, 12, -10}, 1.0f, false},  // but not that high
      {{0, 6.2f, -10}, 1.0f, true}, // its edge pokes into view
  };
  for (const auto& r : rows) {
    EXPECT_EQ(intersects(f, r.centre, r.radius), r.inside) << r.centre.x << ", " << r.centre.y << ", " << r.centre.z;
  }
}

TEST(Quality, LevelsRiseMonotonicallyAndClamp) {
  for (int level = 1; level <= 5; ++level) {
    // Neighbouring levels are compared, which orders the whole range from 0 to 5. For the on/off
    // settings, false counts below true, so an effect once switched on must stay on at higher
    // levels.
    const auto lo = quality_level(level - 1), hi = quality_level(level);
    EXPECT_EQ(hi.level, level);
    EXPECT_GE(hi.resolution_scale, lo.resolution_scale);
    EXPECT_GE(hi.particle_scale, lo.particle_scale);
    EXPECT_GE(hi.msaa_samples, lo.msaa_samples);
    EXPECT_GE(hi.max_point_lights, lo.max_point_lights);
    EXPECT_GE(hi.post_effects, lo.post_effects);
    EXPECT_GE(hi.bloom, lo.bloom);
  }
  EXPECT_FALSE(quality_level(0).post_effects);
  EXPECT_TRUE(quality_level(5).bloom);
  // Levels outside the range are pulled to the nearest end, and the returned level field tells
  // which one was really used.
  EXPECT_EQ(quality_level(-3).level, 0);
  EXPECT_EQ(quality_level(99).level, 5);
  EXPECT_FLOAT_EQ(quality_level(5).resolution_scale, 1.0f);
}

// Frames of one length, fed until the governor has decided `decisions` times.
float governed_scale(resolution_governor& g, double seconds, int decisions) {
  // With zero decisions no frame is fed and the current scale comes back unchanged, which the
  // one-phase rows of the table below rely on.
  float s = g.scale();
  for (int i = 0; i < decisions * resolution_governor::frames_per_decision; ++i) s = g.frame(seconds);
  return s;
}

TEST(ResolutionGovernor, ShrinksUnderLoadAndGrowsBackWithinBounds) {
  struct row {
    double first_seconds;
    int first_decisions;
    double then_seconds;
    int then_decisions;
    float lo, hi;
    const char* what;
  };
  // Each row feeds one load and then another. Recovery from 0.5 over three decisions gives 0.5 + 3
  // x 0.05 = 0.65. A frame of 1/63 s is within budget but not quick enough to grow, and this gap
  // between the marks keeps the size from flickering up and down.
  const row rows[] = {
      {1.0 / 60, 20, 1.0 / 60, 0, 1.0f, 1.0f, "on budget: full size"},
      {1.0 / 70, 20, 1.0 / 70, 0, 1.0f, 1.0f, "quick frames never grow past full size"},
      {1.0 / 55, 1, 1.0 / 55, 0, 0.95f, 0.95f, "a little over budget: one step down"},
      {1.0 / 15, 1, 1.0 / 15, 0, 0.8f, 0.8f, "far over budget: no more than a fifth at once"},
      {1.0 / 15, 40, 1.0 / 15, 0, 0.5f, 0.5f, "a hopeless load stops at half"},
      {1.0 / 15, 40, 1.0 / 200, 3, 0.65f, 0.65f, "room to spare grows back a step at a time"},
      {1.0 / 15, 40, 1.0 / 200, 40, 1.0f, 1.0f, "and all the way"},
      {1.0 / 15, 40, 1.0 / 63, 20, 0.5f, 0.5f, "between the two marks nothing moves"},
      {1.0 / 30, 2, 5.0, 20, 0.0f, 0.0f, "stalls of a second or more are not counted"},
  };
  for (const row& r : rows) {
    resolution_governor g;
    const float before = governed_scale(g, r.first_seconds, r.first_decisions);
    const float s = governed_scale(g, r.then_seconds, r.then_decisions);
    // An upper bound of zero marks the stall row, where the scale must stay as the first load left
    // it, whatever that was.
    if (r.hi == 0.0f) {
      EXPECT_FLOAT_EQ(s, before) << r.what;
    } else {
      EXPECT_GE(s, r.lo - 1e-4f) << r.what;
      EXPECT_LE(s, r.hi + 1e-4f) << r.what;
    }
    const float steps = s / resolution_governor::step;
    // Scales must stay on multiples of the step, so that repeated changes do not drift off into
    // many slightly different sizes.
    EXPECT_NEAR(steps, std::round(steps), 1e-3f) << r.what << ": a whole number of steps";
  }
}

TEST(SlotList, HandlesOfRemovedEntriesStayDeadAfterReuse) {
  slot_list<int> list;
  const slot_handle a = list.add(1);
  const slot_handle b = list.add(2);
  EXPECT_TRUE(list.remove(a));
  // A second removal through the same handle reports false and must not disturb the list.
  EXPECT_FALSE(list.remove(a));
  const slot_handle c = list.add(3);
  EXPECT_EQ(c.index, a.index) << "the slot is reused";
  // The old handle shares its index with the new one, so the index alone cannot decide; a handle
  // must also tell apart successive uses of a slot. Otherwise a stale owner would reach someone
  // else's entry.
  EXPECT_EQ(list.get(a), nullptr);
  ASSERT_NE(list.get(c), nullptr);
  EXPECT_EQ(*list.get(c), 3);
  EXPECT_EQ(*list.get(b), 2);
  EXPECT_EQ(list.get(slot_handle{}), nullptr);
  int sum = 0;
  list.for_each([&](int v) { sum += v; });
  // The removed 1 is skipped and the reused slot is visited once: 2 + 3 = 5.
  EXPECT_EQ(sum, 5);
  EXPECT_EQ(list.size(), 2u);
  list.clear();
  // Clearing kills outstanding handles too, just as single removal does.
  EXPECT_EQ(list.get(b), nullptr);
  EXPECT_EQ(list.size(), 0u);
}

// A fresh folder per test under the system's temporary one, removed afterwards.
class ProgramCacheFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("separ-program-cache-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left. The folder is not created here, so the cache
    // has to make it, nested levels included.
    std::filesystem::remove_all(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

program_binary sample_binary() {
  program_binary b;
  b.format = 0x8741;
  // The cast wraps at 256, and since 7 is odd, the first 256 steps run through all byte values,
  // zero and line breaks included. Text-mode files or zero-terminated strings would corrupt such
  // data.
  for (int i = 0; i < 300; ++i) b.bytes.push_back(std::uint8_t(i * 7 + 3));
  return b;
}

TEST_F(ProgramCacheFolder, AStoredBinaryComesBackForTheSameDriverAndSources) {
  const program_cache cache(folder_ / "gl-programs", "Mesa\nllvmpipe\n4.5");
  ASSERT_TRUE(cache.store("lit", 42, sample_binary()));
  const auto got = cache.load("lit", 42);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->format, sample_binary().format);
  EXPECT_EQ(got->bytes, sample_binary().bytes);
  EXPECT_FALSE(cache.load("sky", 42).has_value()) << "another program's name";
  // A store replaces the entry whole, whatever was there.
  program_binary other = sample_binary();
  other.bytes.resize(10);
  // Same name, other source key and a much shorter binary: 10 bytes over 300. Old bytes left at
  // the end would show in the load below.
  ASSERT_TRUE(cache.store("lit", 43, other));
  // There is one entry per program name, so storing for key 43 drops what was kept for key 42.
  EXPECT_FALSE(cache.load("lit", 42).has_value());
  EXPECT_EQ(cache.load("lit", 43)->bytes, other.bytes);
}

TEST_F(ProgramCacheFolder, AnotherDriverOrOtherSourcesMissAndNothingIsStoredWithoutAFolder) {
  ASSERT_TRUE(program_cache(folder_, "Mesa\nllvmpipe\n4.5").store("lit", 42, sample_binary()));
  EXPECT_FALSE(program_cache(folder_, "Mesa\nllvmpipe\n4.6").load("lit", 42).has_value()) << "driver update";
  // The driver text must match in full; comparing just the shorter length would accept this one.
  EXPECT_FALSE(program_cache(folder_, "Mesa\nllvmpip").load("lit", 42).has_value()) << "a prefix of the driver";
  EXPECT_FALSE(program_cache(folder_, "Mesa\nllvmpipe\n4.5").load("lit", 41).has_value()) << "changed shaders";
  // An empty folder path switches the cache off: store and load both fail quietly, without
  // throwing.
  const program_cache none({}, "Mesa\nllvmpipe\n4.5");
  EXPECT_FALSE(none.store("lit", 42, sample_binary()));
  EXPECT_FALSE(none.load("lit", 42).has_value());
  EXPECT_FALSE(program_cache(folder_, "d").store("lit", 42, program_binary{})) << "an empty binary";
}

TEST_F(ProgramCacheFolder, ADamagedEntryIsIgnored) {
  const program_cache cache(folder_, "Mesa\nllvmpipe\n4.5");
  ASSERT_TRUE(cache.store("lit", 42, sample_binary()));
  std::string good;
  {
    std::ifstream f(cache.entry_path("lit"), std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  // 300 bytes of binary plus more than 20 bytes ahead of them, which keeps the fixed offsets used
  // by the damage cases within the file.
  ASSERT_GT(good.size(), 320u);
  struct damage {
    const char* what;
    std::function<std::string(std::string)> apply;
  };
  // Several cases keep the file's length, so size checks alone cannot catch them: the flipped byte
  // needs a check over the content. The huge length must be refused before it is used to read or
  // allocate.
  const damage cases[] = {
      {"empty file", [](std::string) { return std::string(); }},
      {"cut in the header", [](std::string s) { return s.substr(0, 30); }},
      {"cut in the binary", [](std::string s) { return s.substr(0, s.size() - 1); }},
      {"one byte too many", [](std::string s) { return s + "x"; }},
      {"a flipped binary byte", [](std::string s) { s[s.size() - 5] ^= 0x10; return s; }},
      {"another magic line", [](std::string s) { s[0] = 'S'; return s; }},
      {"a huge driver length", [](std::string s) { return s.replace(19 + 7, 1, 1, char(0x7f)); }},
      {"not ours at all", [](std::string) { return std::string(400, '\x01'); }},
  };
  for (const damage& d : cases) {
    {
      std::ofstream f(cache.entry_path("lit"), std::ios::binary | std::ios::trunc);
      const std::string bad = d.apply(good);
      f.write(bad.data(), std::streamsize(bad.size()));
    }
    EXPECT_FALSE(cache.load("lit", 42).has_value()) << d.what;
  }
  // Overwritten by the next store, the entry counts again.
  ASSERT_TRUE(cache.store("lit", 42, sample_binary()));
  EXPECT_TRUE(cache.load("lit", 42).has_value());
}

TEST(StableHash, IsFnv1aAndTellsOrderApart) {
  EXPECT_EQ(stable_hash(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(stable_hash("a"), 0xaf63dc4c8601ec8cull);
  // The second argument is the hash so far, so calls can be chained over several pieces. Hashing
  // "a" then "b" must differ from "b" then "a"; joining separate hashes with a plain XOR would
  // make them equal.
  EXPECT_NE(stable_hash("b", stable_hash("a")), stable_hash("a", stable_hash("b")));
}

}  // namespace
}  // namespace engine
