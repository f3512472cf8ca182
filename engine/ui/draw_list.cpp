/*
 * Cuts UI quads into triangles and groups them into draw calls. batch_quads passes the quads in
 * order to quad_triangles, which appends a whole rectangle, a shortened one or a radial fan to the
 * shared vertex array. The batches are ranges of that array, so vertices must be appended in draw
 * order.
 */
#include "engine/ui/draw_list.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr float k_pi = 3.14159265358979f;

// Texture coordinates come from a point's place in the full rectangle, so a partial fill crops the
// picture instead of squeezing it. Holds a reference, so the quad must outlive it.
struct mapper {
  const ui_quad& q;
  ui_vertex at(glm::vec2 p) const {
    const ui_rect& r = q.rect;
    const glm::vec2 t = (p - r.min) / glm::max(r.size(), glm::vec2(1e-6f));
    return {p, {q.uv.u0 + t.x * (q.uv.u1 - q.uv.u0), q.uv.v0 + t.y * (q.uv.v1 - q.uv.v0)}, q.color};
  }
};

void append_rect(const mapper& m, const ui_rect& r, std::vector<ui_vertex>& out) {
  const ui_vertex a = m.at(r.min), b = m.at({r.max.x, r.min.y}), c = m.at(r.max), d = m.at({r.min.x, r.max.y});
  out.insert(out.end(), {a, b, c, a, c, d});
}

// Angles in degrees, clockwise on the screen from straight up.
glm::vec2 direction(float deg) {
  const float r = deg * k_pi / 180.f;
  return {std::sin(r), -std::cos(r)};
}

float angle_of(glm::vec2 d) {
  float a = std::atan2(d.x, -d.y) * 180.f / k_pi;
  return a < 0 ? a + 360.f : a;
}

// Where the ray from the centre along `d` leaves the rectangle: the nearer of the two side
// crossings. A direction almost parallel to an axis gets a huge distance for the other one, so it
// never wins.
glm::vec2 edge_point(glm::vec2 c, glm::vec2 half, glm::vec2 d) {
  const float tx = std::abs(d.x) > 1e-7f ? half.x / std::abs(d.x) : 1e30f;
  const float ty = std::abs(d.y) > 1e-7f ? half.y / std::abs(d.y) : 1e30f;
  return c + d * std::min(tx, ty);
}

float start_angle(fill_origin o) {
  switch (o) {
    case fill_origin::top: return 0.f;
    case fill_origin::right: return 90.f;
    case fill_origin::bottom: return 180.f;
    case fill_origin::left: return 270.f;
  }
  return 0.f;
}

// Half a square, clockwise from the top, sweeps 180 degrees: the outline points lie at 0, 45, 135
// and 180, giving three triangles. Without the corners in between, the fan would cut straight
// across them.
void append_radial(const mapper& m, const ui_quad& q, float amount, std::vector<ui_vertex>& out) {
  const glm::vec2 c = q.rect.center();
  const glm::vec2 half = q.rect.size() * 0.5f;
  const float a0 = start_angle(q.origin);
  const float sweep = amount * 360.f;
  const float sign = q.clockwise ? 1.f : -1.f;

  std::vector<std::pair<float, glm::vec2>> pts;  // (angle travelled from the start, point)
  pts.push_back({0.f, edge_point(c, half, direction(a0))});
  const glm::vec2 corners[4] = {{half.x, -half.y}, {half.x, half.y}, {-half.x, half.y}, {-half.x, -half.y}};
  for (glm::vec2 k : corners) {
    // Adding 720 keeps fmod's argument positive, so the result is the angle travelled in the
    // fill's own direction.
    float rel = std::fmod(sign * (angle_of(k) - a0) + 720.f, 360.f);
    if (rel > 0.f && rel < sweep) pts.push_back({rel, c + k});
  }
  // The start point stays first; the corners were gathered in fixed order, not in order of travel.
  std::sort(pts.begin() + 1, pts.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  pts.push_back({sweep, edge_point(c, half, direction(a0 + sign * sweep))});

  const ui_vertex centre = m.at(c);
  for (size_t i = 0; i + 1 < pts.size(); ++i) out.insert(out.end(), {centre, m.at(pts[i].second), m.at(pts[i + 1].second)});
}

}  // namespace

void quad_triangles(const ui_quad& q, std::vector<ui_vertex>& out) {
  const float amount = std::clamp(q.fill_amount, 0.f, 1.f);
  const mapper m{q};
  if (q.fill == fill_method::none || amount >= 1.f) {
    append_rect(m, q.rect, out);
    return;
  }
  if (amount <= 0.f) return;
  if (q.fill == fill_method::radial) {
    append_radial(m, q, amount, out);
    return;
  }
  // A linear fill keeps the part of the rectangle next to its origin edge.
  const int axis = q.fill == fill_method::horizontal ? 0 : 1;
  const bool from_far_edge = q.origin == fill_origin::right || q.origin == fill_origin::bottom;
  ui_rect r = q.rect;
  // A 200 pixel wide quad filled 0.25 from the left keeps its first 50 pixels.
  const float len = amount * q.rect.size()[axis];
  if (from_far_edge)
    r.min[axis] = r.max[axis] - len;
  else
    r.max[axis] = r.min[axis] + len;
  append_rect(m, r, out);
}

void batch_quads(std::span<const ui_quad> quads, std::vector<ui_vertex>& vertices, std::vector<ui_batch>& batches) {
  vertices.clear();
  batches.clear();
  for (const ui_quad& q : quads) {
    const auto first = static_cast<uint32_t>(vertices.size());
    quad_triangles(q, vertices);
    const auto count = static_cast<uint32_t>(vertices.size()) - first;
    // An empty fill adds no batch, so the quads around it can still merge.
    if (count == 0) continue;
    ui_batch* last = batches.empty() ? nullptr : &batches.back();
    // Unclipped quads may merge whatever their `clip` holds, as it is not used. Extending the
    // count is enough because the new vertices directly follow the batch's own.
    if (last && last->source == q.source && last->texture == q.texture && last->clipped == q.clipped &&
        (!q.clipped || last->clip == q.clip)) {
      last->vertex_count += count;
      continue;
    }
    batches.push_back({q.source, q.texture, q.clipped, q.clip, first, count});
  }
}

}  // namespace engine
