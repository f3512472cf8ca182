/*
 * Checks how a partly filled quad is cut into triangles and how quads are gathered into batches.
 * The fill tests mostly measure the resulting triangles by area, centroid or bounds rather than
 * comparing vertices, so they do not depend on how a shape is split. They start from one 100 x 100
 * square and vary its method, amount, origin and direction. No world or canvas is needed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ui/draw_list.hpp"

namespace engine::test {
namespace {

// Sums half the absolute cross product of each three vertices, so the winding does not matter.
// Triangles that overlap would be counted twice.
float area(const std::vector<ui_vertex>& v) {
  float a = 0;
  for (size_t i = 0; i + 2 < v.size(); i += 3) {
    const glm::vec2 p = v[i].position, q = v[i + 1].position, r = v[i + 2].position;
    a += std::abs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) * 0.5f;
  }
  return a;
}

// Averages the triangle centres weighted by their areas, so the way a shape is split does not
// shift the result. With no area it returns zero instead of dividing by it.
glm::vec2 centroid(const std::vector<ui_vertex>& v) {
  glm::vec2 c{0.f};
  float total = 0;
  for (size_t i = 0; i + 2 < v.size(); i += 3) {
    const float a = area({v[i], v[i + 1], v[i + 2]});
    c += a * (v[i].position + v[i + 1].position + v[i + 2].position) / 3.f;
    total += a;
  }
  return total > 0 ? c / total : c;
}

// The centre is (150, 150) and the full area 10000. The texture range is only half as tall as it
// is wide, so mixing up u and v would show in the results.
ui_quad square(fill_method m, float amount, fill_origin o, bool clockwise = true) {
  ui_quad q;
  q.rect = {{100.f, 100.f}, {200.f, 200.f}};
  q.uv = {0.f, 0.f, 1.f, 0.5f};
  q.fill = m;
  q.fill_amount = amount;
  q.origin = o;
  q.clockwise = clockwise;
  return q;
}

// Keeping 0.3 of the square leaves 30 units, and 0.3 of the v range of 0.5 is 0.15. A fill from
// the bottom therefore starts at v 0.35.
TEST(fill, linear_fills_cut_the_rectangle_and_its_texture_together) {
  struct {
    fill_method m;
    fill_origin o;
    ui_rect kept;
    uv_rect uv;
  } cases[] = {
      {fill_method::horizontal, fill_origin::left, {{100, 100}, {130, 200}}, {0.f, 0.f, 0.3f, 0.5f}},
      {fill_method::horizontal, fill_origin::right, {{170, 100}, {200, 200}}, {0.7f, 0.f, 1.f, 0.5f}},
      {fill_method::vertical, fill_origin::top, {{100, 100}, {200, 130}}, {0.f, 0.f, 1.f, 0.15f}},
      {fill_method::vertical, fill_origin::bottom, {{100, 170}, {200, 200}}, {0.f, 0.35f, 1.f, 0.5f}},
  };
  for (const auto& c : cases) {
    std::vector<ui_vertex> v;
    quad_triangles(square(c.m, 0.3f, c.o), v);
    ASSERT_EQ(v.size(), 6u);
    glm::vec2 lo{1e9f}, hi{-1e9f}, uvlo{1e9f}, uvhi{-1e9f};
    for (const auto& x : v) lo = glm::min(lo, x.position), hi = glm::max(hi, x.position), uvlo = glm::min(uvlo, x.uv), uvhi = glm::max(uvhi, x.uv);
    EXPECT_NEAR(lo.x, c.kept.min.x, 1e-3f);
    EXPECT_NEAR(lo.y, c.kept.min.y, 1e-3f);
    EXPECT_NEAR(hi.x, c.kept.max.x, 1e-3f);
    EXPECT_NEAR(hi.y, c.kept.max.y, 1e-3f);
    EXPECT_NEAR(uvlo.x, c.uv.u0, 1e-5f);
    EXPECT_NEAR(uvlo.y, c.uv.v0, 1e-5f);
    EXPECT_NEAR(uvhi.x, c.uv.u1, 1e-5f);
    EXPECT_NEAR(uvhi.y, c.uv.v1, 1e-5f);
  }
}

TEST(fill, empty_and_full_fills_and_out_of_range_amounts) {
  std::vector<ui_vertex> v;
  quad_triangles(square(fill_method::horizontal, 0.f, fill_origin::left), v);
  // Triangles are appended to the same vector, so it stays empty only if neither call adds any.
  // The negative amount counts as zero.
  quad_triangles(square(fill_method::radial, -1.f, fill_origin::top), v);
  EXPECT_TRUE(v.empty());
  // A launcher's charge reads above 1 once the fuel covers the cost: drawn full.
  quad_triangles(square(fill_method::radial, 1.7f, fill_origin::top), v);
  EXPECT_NEAR(area(v), 10000.f, 1e-2f);
}

TEST(fill, radial_area_grows_with_the_amount_from_the_origin) {
  // On a square, every eighth of a turn sweeps exactly an eighth of the area.
  for (int k = 1; k < 8; ++k) {
    // Each 45 degree ray from the centre meets a corner or the middle of an edge, which cuts the
    // square into eight triangles of 50 x 50 / 2 = 1250.
    std::vector<ui_vertex> v;
    quad_triangles(square(fill_method::radial, k / 8.f, fill_origin::top), v);
    EXPECT_NEAR(area(v), 10000.f * k / 8.f, 0.05f) << k << "/8";
  }
  // Between corners the area still only grows.
  float last = 0;
  for (float a = 0.05f; a < 1.f; a += 0.05f) {
    std::vector<ui_vertex> v;
    quad_triangles(square(fill_method::radial, a, fill_origin::left), v);
    EXPECT_GT(area(v), last);
    last = area(v);
  }
}

TEST(fill, radial_direction_and_origin_pick_the_quarter) {
  struct {
    fill_origin o;
    bool clockwise;
    glm::vec2 quarter;  // centroid direction from the centre of the square
  } cases[] = {
      {fill_origin::top, true, {1, -1}},      // up, then towards the right
      {fill_origin::top, false, {-1, -1}},
      {fill_origin::right, true, {1, 1}},
      {fill_origin::bottom, true, {-1, 1}},
      {fill_origin::left, true, {-1, -1}},
      {fill_origin::left, false, {-1, 1}},
  };
  // A quarter turn covers one 50 x 50 quadrant, whose centroid lies 25 from the centre on both
  // axes. Multiplying by the expected signs makes both products positive, and y grows downwards.
  for (const auto& c : cases) {
    std::vector<ui_vertex> v;
    quad_triangles(square(fill_method::radial, 0.25f, c.o, c.clockwise), v);
    const glm::vec2 d = centroid(v) - glm::vec2(150.f);
    EXPECT_GT(d.x * c.quarter.x, 5.f);
    EXPECT_GT(d.y * c.quarter.y, 5.f);
    EXPECT_NEAR(area(v), 2500.f, 0.05f);
  }
}

// The shape is four times as wide as it is high, so a sweep that assumed a square or a circle
// would miss the area or overshoot the sides.
TEST(fill, radial_fill_reaches_the_edge_of_a_wide_rectangle) {
  ui_quad q = square(fill_method::radial, 0.5f, fill_origin::top);
  q.rect = {{0.f, 0.f}, {400.f, 100.f}};
  std::vector<ui_vertex> v;
  quad_triangles(q, v);
  EXPECT_NEAR(area(v), 20000.f, 0.1f);  // half a turn is the right half
  for (const auto& x : v) {
    EXPECT_GE(x.position.x, 200.f - 1e-3f);
    EXPECT_LE(x.position.x, 400.f + 1e-3f);
  }
}

TEST(draw_list, neighbours_with_the_same_texture_and_clip_share_a_batch) {
  auto quad = [](quad_source src, uint32_t tex, bool clipped) {
    ui_quad q;
    q.rect = {{0.f, 0.f}, {10.f, 10.f}};
    q.source = src;
    q.texture = tex;
    q.clipped = clipped;
    q.clip = {{0.f, 0.f}, {5.f, 5.f}};
    return q;
  };
  std::vector<ui_quad> quads = {quad(quad_source::texture, 0, false), quad(quad_source::texture, 0, false),
                                quad(quad_source::atlas_page, 0, false), quad(quad_source::atlas_page, 0, false),
                                quad(quad_source::atlas_page, 0, true), quad(quad_source::texture, 0, false)};
  quads[1].fill = fill_method::horizontal;
  quads[1].fill_amount = 0.f;  // draws nothing and must not split or count
  std::vector<ui_vertex> v;
  std::vector<ui_batch> b;
  batch_quads(quads, v, b);
  // The empty quad is skipped, the two unclipped atlas quads merge, and the clipped one stands
  // alone. The last quad matches the first but does not join it, because merging across the quads
  // between them would change the drawing order.
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(v.size(), 5u * 6u);
  EXPECT_EQ(b[0].vertex_count, 6u);
  EXPECT_EQ(b[1].source, quad_source::atlas_page);
  EXPECT_EQ(b[1].first_vertex, 6u);
  EXPECT_EQ(b[1].vertex_count, 12u);
  EXPECT_TRUE(b[2].clipped);
  EXPECT_EQ(b[3].first_vertex + b[3].vertex_count, v.size());
}

}  // namespace
}  // namespace engine::test
