/*
 * Turns anchors, sizes and point lists into coloured, textured vertices, with no GL calls and no
 * state kept between calls. Quads list their corners bottom-left, bottom-right, top-right,
 * top-left, and append_quad relies on that order to cut them into triangles. line_geometry adds to
 * the caller's vector without clearing it, so several lines can share one batch.
 */
#include "engine/render/billboards.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

quad facing_quad(glm::vec3 anchor, glm::vec2 offset, glm::vec2 size, facing axes, glm::vec4 uv_rect,
                 glm::vec4 color) {
  const glm::vec3 c = anchor + axes.right * offset.x + axes.up * offset.y;
  const glm::vec3 r = axes.right * (size.x * 0.5f), u = axes.up * (size.y * 0.5f);
  // uv_rect is (u0, v0, u1, v1) with v0 at the top, as atlases are laid out.
  return {{{c - r - u, {uv_rect.x, uv_rect.w}, color},
           {c + r - u, {uv_rect.z, uv_rect.w}, color},
           {c + r + u, {uv_rect.z, uv_rect.y}, color},
           {c - r + u, {uv_rect.x, uv_rect.y}, color}}};
}

bar_quads bar_geometry(const bar& b, facing axes) {
  bar_quads out;
  const glm::vec4 full_uv{0.0f, 0.0f, 1.0f, 1.0f};
  out.background = facing_quad(b.anchor, {0.0f, 0.0f}, b.size, axes, full_uv, b.background);
  // std::clamp would hand a NaN straight back, since its comparisons are all false, so NaN becomes
  // an empty bar first.
  const float fill = std::isnan(b.fill) ? 0.0f : std::clamp(b.fill, 0.0f, 1.0f);
  // A border thicker than half the bar would give a negative size; clamped to zero, it just leaves
  // has_fill false.
  const glm::vec2 inner = glm::max(b.size - glm::vec2(2.0f * b.border), glm::vec2(0.0f));
  const float width = inner.x * fill;
  out.has_fill = width > 0.0f && inner.y > 0.0f;
  const float side = b.fill_from_right ? 1.0f : -1.0f;
  // Shifts the fill by half the empty width so that it stays against one inner edge. With an inner
  // width of 1.14 and fill 0.5, width is 0.57 and the centre moves to -0.285, which puts the left
  // edge at -0.57, the inner edge.
  const float centre_x = side * (inner.x - width) * 0.5f;
  out.fill = facing_quad(b.anchor, {centre_x, 0.0f}, {width, inner.y}, axes, full_uv, b.fill_color);
  return out;
}

void line_geometry(std::span<const glm::vec3> points, float width, glm::vec4 color, glm::vec3 camera_position,
                   std::vector<sprite_vertex>& out) {
  if (points.size() < 2) return;
  const float half = width * 0.5f;
  std::vector<sprite_vertex> strip;
  strip.reserve(points.size() * 2);
  glm::vec3 last_side{1.0f, 0.0f, 0.0f};
  for (std::size_t i = 0; i < points.size(); ++i) {
    const glm::vec3 prev = points[i == 0 ? 0 : i - 1];
    // Interior points take the direction between their two neighbours, so adjoining segments share
    // one averaged side; the end points use their single segment.
    const glm::vec3 next = points[std::min(i + 1, points.size() - 1)];
    const glm::vec3 tangent = next - prev;
    const glm::vec3 to_camera = camera_position - points[i];
    glm::vec3 side = glm::cross(tangent, to_camera);
    const float len = glm::length(side);
    // A segment pointing straight at the camera has no facing side: keep the previous one.
    side = len > 1e-6f ? side / len : last_side;
    last_side = side;
    const float v = static_cast<float>(i) / static_cast<float>(points.size() - 1);
    strip.push_back({points[i] - side * half, {v, 0.0f}, color});
    strip.push_back({points[i] + side * half, {v, 1.0f}, color});
  }
  // Each point owns two strip entries, so three points give quads at i = 0 and 2. The order i,
  // i+2, i+3, i+1 walks round the outline instead of zigzagging across it.
  for (std::size_t i = 0; i + 3 < strip.size(); i += 2) {
    append_quad({strip[i], strip[i + 2], strip[i + 3], strip[i + 1]}, out);
  }
}

quad ground_quad(glm::vec3 centre, glm::vec2 size, float rotation_radians, glm::vec4 color) {
  const float c = std::cos(rotation_radians), s = std::sin(rotation_radians);
  const glm::vec3 x = glm::vec3(c, 0.0f, -s) * (size.x * 0.5f);
  const glm::vec3 z = glm::vec3(s, 0.0f, c) * (size.y * 0.5f);
  // Counter-clockwise seen from above: -x+z, +x+z, +x-z, -x-z.
  return {{{centre - x + z, {0.0f, 1.0f}, color},
           {centre + x + z, {1.0f, 1.0f}, color},
           {centre + x - z, {1.0f, 0.0f}, color},
           {centre - x - z, {0.0f, 0.0f}, color}}};
}

void append_quad(const quad& q, std::vector<sprite_vertex>& out) {
  out.insert(out.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
}

}  // namespace engine
