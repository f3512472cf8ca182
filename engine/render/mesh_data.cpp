/*
 * Builds flat-shaded triangle meshes on the CPU and merges them into one model. Boxes, spheres,
 * planes and the sides of cylinders and cones go through add_face, which derives the normal from
 * the corner order, so corners must be listed counter-clockwise seen from outside. Caps and cone
 * bases are written directly, as their vertices share one normal. mesh_builder::add bakes a
 * transform and colour into copies of a part's vertices, kept per slot; build joins the slots and
 * records a submesh for each.
 */
#include "engine/render/mesh_data.hpp"

#include <cassert>
#include <cmath>
#include <limits>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace engine {

namespace {

// Appends one flat face (a triangle or a convex quad fan) with a shared normal.
void add_face(mesh_data& m, std::initializer_list<glm::vec3> corners,
              std::initializer_list<glm::vec2> uvs) {
  assert(corners.size() >= 3 && corners.size() == uvs.size());
  const auto* p = corners.begin();
  // Only the first three corners set the normal, so a quad must be flat. For the +Z face of
  // make_box the edges are (2h.x, 0, 0) and (2h.x, 2h.y, 0), whose cross product points to +Z.
  glm::vec3 n = glm::cross(p[1] - p[0], p[2] - p[0]);
  const float len = glm::length(n);
  // Corners that coincide or lie in a line give a zero cross product; dividing by its length would
  // yield NaN, so the normal falls back to up.
  n = len > 0.0f ? n / len : glm::vec3(0.0f, 1.0f, 0.0f);
  const auto base = static_cast<std::uint32_t>(m.vertices.size());
  const auto* uv = uvs.begin();
  for (std::size_t i = 0; i < corners.size(); ++i) {
    m.vertices.push_back({p[i], n, uv[i], glm::vec4(1.0f)});
  }
  // Four corners give (0, 1, 2) and (0, 2, 3), both keeping the winding of the corner list.
  for (std::uint32_t i = 1; i + 1 < corners.size(); ++i) {
    m.indices.insert(m.indices.end(), {base, base + i, base + i + 1});
  }
}

// With segments = 4 and i = 1 the angle is 90 degrees and the point is (0, y, -radius), up to
// rounding. Passing i = segments lands back on the start, so side walls close without a modulo.
glm::vec3 ring_point(float radius, float y, int i, int segments) {
  const float a = glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(segments);
  // Counter-clockwise seen from +Y with x = cos, z = -sin.
  return {radius * std::cos(a), y, -radius * std::sin(a)};
}

}  // namespace

submesh mesh_data::get_submesh(std::size_t i) const {
  if (submeshes.empty()) {
    assert(i == 0);
    return {0, static_cast<std::uint32_t>(indices.size())};
  }
  assert(i < submeshes.size());
  return submeshes[i];
}

aabb bounds(const mesh_data& m) {
  if (m.vertices.empty()) return {};
  aabb b{glm::vec3(std::numeric_limits<float>::max()), glm::vec3(-std::numeric_limits<float>::max())};
  for (const auto& v : m.vertices) {
    b.min = glm::min(b.min, v.position);
    b.max = glm::max(b.max, v.position);
  }
  return b;
}

mesh_data make_box(glm::vec3 size) {
  const glm::vec3 h = size * 0.5f;
  mesh_data m;
  const glm::vec2 a{0, 0}, b{1, 0}, c{1, 1}, d{0, 1};
  add_face(m, {{-h.x, -h.y, h.z}, {h.x, -h.y, h.z}, {h.x, h.y, h.z}, {-h.x, h.y, h.z}}, {a, b, c, d});    // +Z
  add_face(m, {{h.x, -h.y, -h.z}, {-h.x, -h.y, -h.z}, {-h.x, h.y, -h.z}, {h.x, h.y, -h.z}}, {a, b, c, d});  // -Z
  add_face(m, {{h.x, -h.y, h.z}, {h.x, -h.y, -h.z}, {h.x, h.y, -h.z}, {h.x, h.y, h.z}}, {a, b, c, d});    // +X
  add_face(m, {{-h.x, -h.y, -h.z}, {-h.x, -h.y, h.z}, {-h.x, h.y, h.z}, {-h.x, h.y, -h.z}}, {a, b, c, d});  // -X
  add_face(m, {{-h.x, h.y, h.z}, {h.x, h.y, h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z}}, {a, b, c, d});    // +Y
  add_face(m, {{-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, -h.y, h.z}, {-h.x, -h.y, h.z}}, {a, b, c, d});  // -Y
  return m;
}

mesh_data make_cylinder(float radius, float height, int segments) {
  assert(segments >= 3);
  const float y0 = -height * 0.5f, y1 = height * 0.5f;
  mesh_data m;
  for (int i = 0; i < segments; ++i) {
    // u1 reaches 1 on the last segment instead of wrapping to 0, which would run the texture
    // backwards; with 8 segments that quad spans 0.875 to 1.
    const float u0 = static_cast<float>(i) / segments, u1 = static_cast<float>(i + 1) / segments;
    const glm::vec3 p0 = ring_point(radius, y0, i, segments), p1 = ring_point(radius, y0, i + 1, segments);
    const glm::vec3 q0 = ring_point(radius, y1, i, segments), q1 = ring_point(radius, y1, i + 1, segments);
    add_face(m, {p0, p1, q1, q0}, {{u0, 0}, {u1, 0}, {u1, 1}, {u0, 1}});
  }
  // Caps as fans from their centre so the face stays convex for any segment count.
  const auto cap = [&](float y, bool up) {
    const auto base = static_cast<std::uint32_t>(m.vertices.size());
    const glm::vec3 n{0.0f, up ? 1.0f : -1.0f, 0.0f};
    m.vertices.push_back({{0.0f, y, 0.0f}, n, {0.5f, 0.5f}, glm::vec4(1.0f)});
    for (int i = 0; i < segments; ++i) {
      const glm::vec3 p = ring_point(radius, y, i, segments);
      // Maps x and z from [-radius, radius] to [0, 1], so the rim is a circle inscribed in the
      // texture. The division needs a non-zero radius.
      m.vertices.push_back({p, n, {0.5f + p.x / (2 * radius), 0.5f + p.z / (2 * radius)}, glm::vec4(1.0f)});
    }
    for (int i = 0; i < segments; ++i) {
      // Skips the centre at base; the modulo joins the last rim vertex to the first. With 3
      // segments, i = 2 gives base + 3 and base + 1.
      const std::uint32_t a = base + 1 + i, b = base + 1 + (i + 1) % segments;
      if (up) m.indices.insert(m.indices.end(), {base, a, b});
      else m.indices.insert(m.indices.end(), {base, b, a});
    }
  };
  cap(y1, true);
  cap(y0, false);
  return m;
}

mesh_data make_cone(float radius, float height, int segments) {
  assert(segments >= 3);
  const float y0 = -height * 0.5f;
  const glm::vec3 apex{0.0f, height * 0.5f, 0.0f};
  mesh_data m;
  for (int i = 0; i < segments; ++i) {
    const float u0 = static_cast<float>(i) / segments, u1 = static_cast<float>(i + 1) / segments;
    add_face(m, {ring_point(radius, y0, i, segments), ring_point(radius, y0, i + 1, segments), apex},
             {{u0, 0}, {u1, 0}, {(u0 + u1) * 0.5f, 1}});
  }
  const auto base = static_cast<std::uint32_t>(m.vertices.size());
  const glm::vec3 n{0.0f, -1.0f, 0.0f};
  m.vertices.push_back({{0.0f, y0, 0.0f}, n, {0.5f, 0.5f}, glm::vec4(1.0f)});
  for (int i = 0; i < segments; ++i) {
    const glm::vec3 p = ring_point(radius, y0, i, segments);
    m.vertices.push_back({p, n, {0.5f + p.x / (2 * radius), 0.5f + p.z / (2 * radius)}, glm::vec4(1.0f)});
  }
  for (int i = 0; i < segments; ++i) {
    // The next rim vertex comes before the current one, so the base faces down.
    m.indices.insert(m.indices.end(), {base, base + 1 + (i + 1) % segments, base + 1 + i});
  }
  return m;
}

mesh_data make_sphere(float radius, int segments, int rings) {
  assert(segments >= 3 && rings >= 2);
  const auto point = [&](int ring, int seg) {
    const float phi = glm::pi<float>() * static_cast<float>(ring) / rings;  // 0 at the top
    const float r = radius * std::sin(phi);
    const float y = radius * std::cos(phi);
    return ring_point(r, y, seg, segments);
  };
  mesh_data m;
  for (int ring = 0; ring < rings; ++ring) {
    for (int s = 0; s < segments; ++s) {
      const glm::vec2 uv0{static_cast<float>(s) / segments, 1.0f - static_cast<float>(ring) / rings};
      const glm::vec2 uv1{static_cast<float>(s + 1) / segments, 1.0f - static_cast<float>(ring + 1) / rings};
      const glm::vec3 a = point(ring, s), b = point(ring, s + 1);
      const glm::vec3 c = point(ring + 1, s), d = point(ring + 1, s + 1);
      // At the poles one edge of the quad shrinks to a point, so a single triangle is emitted. The
      // last ring uses (a, c, b), since c and d coincide there and cannot define a normal. With 8
      // segments and 4 rings that makes 8 + 32 + 8 = 48 triangles.
      if (ring == 0) add_face(m, {a, c, d}, {uv0, {uv0.x, uv1.y}, uv1});
      else if (ring == rings - 1) add_face(m, {a, c, b}, {uv0, {uv0.x, uv1.y}, {uv1.x, uv0.y}});
      else add_face(m, {a, c, d, b}, {uv0, {uv0.x, uv1.y}, uv1, {uv1.x, uv0.y}});
    }
  }
  return m;
}

mesh_data make_plane(const plane_options& o) {
  assert(o.cells_x >= 1 && o.cells_z >= 1);
  const auto corner = [&](int ix, int iz) {
    // Neighbouring cells compute a shared corner from the same integers, so no cracks open as long
    // as height returns the same value for the same input. size.y is the extent along Z.
    const float x = -o.size.x * 0.5f + o.size.x * static_cast<float>(ix) / o.cells_x;
    const float z = -o.size.y * 0.5f + o.size.y * static_cast<float>(iz) / o.cells_z;
    return glm::vec3(x, o.height ? o.height(x, z) : 0.0f, z);
  };
  const auto uv = [&](glm::vec3 p) { return glm::vec2(p.x / o.size.x + 0.5f, 0.5f - p.z / o.size.y); };
  mesh_data m;
  for (int iz = 0; iz < o.cells_z; ++iz) {
    for (int ix = 0; ix < o.cells_x; ++ix) {
      // Row iz+1 is nearer +Z, so (a, c, b) runs counter-clockwise seen from above.
      const glm::vec3 a = corner(ix, iz), b = corner(ix + 1, iz);
      const glm::vec3 c = corner(ix, iz + 1), d = corner(ix + 1, iz + 1);
      // Alternate the diagonal so hills do not all lean the same way.
      const bool flip = ((ix + iz) & 1) != 0;
      // Displaced corners need not lie in one plane, so each cell becomes two triangles with their
      // own normals. Straight splits along b-c and crossed along a-d; cell (0, 0) is straight and
      // (1, 0) crossed.
      const glm::vec3 straight[2][3] = {{a, c, b}, {b, c, d}};
      const glm::vec3 crossed[2][3] = {{a, c, d}, {a, d, b}};
      const auto& use = flip ? crossed : straight;
      for (const auto& t : use) {
        const auto first = m.vertices.size();
        add_face(m, {t[0], t[1], t[2]}, {uv(t[0]), uv(t[1]), uv(t[2])});
        if (o.color) {
          const glm::vec3 centre = (t[0] + t[1] + t[2]) / 3.0f;
          const glm::vec4 col = o.color(centre, m.vertices[first].normal);
          for (auto i = first; i < m.vertices.size(); ++i) m.vertices[i].color = col;
        }
      }
    }
  }
  return m;
}

// All of part's indices go into the one slot submesh_index; part's own submeshes are ignored. The
// vertex colour is multiplied by color, not replaced.
mesh_builder& mesh_builder::add(const mesh_data& part, const glm::mat4& transform, glm::vec4 color,
                                std::size_t submesh_index) {
  if (parts_.size() <= submesh_index) parts_.resize(submesh_index + 1);
  auto& dst = parts_[submesh_index];
  // The inverse transpose keeps normals at right angles to their faces under uneven scale. It
  // needs an invertible transform, so no scale axis may be zero.
  const glm::mat3 normal_matrix = glm::transpose(glm::inverse(glm::mat3(transform)));
  // A mirroring transform would turn every face inside out; keep the winding facing out.
  const bool mirrored = glm::determinant(glm::mat3(transform)) < 0.0f;
  const auto base = static_cast<std::uint32_t>(dst.vertices.size());
  for (const auto& v : part.vertices) {
    vertex out = v;
    out.position = glm::vec3(transform * glm::vec4(v.position, 1.0f));
    out.normal = glm::normalize(normal_matrix * v.normal);
    out.color = v.color * color;
    dst.vertices.push_back(out);
  }
  for (std::size_t i = 0; i + 2 < part.indices.size(); i += 3) {
    const std::uint32_t a = part.indices[i], b = part.indices[i + 1], c = part.indices[i + 2];
    // A scale of (-1, 1, 1) has determinant -1 and turns (a, b, c) into (a, c, b).
    if (mirrored) dst.indices.insert(dst.indices.end(), {base + a, base + c, base + b});
    else dst.indices.insert(dst.indices.end(), {base + a, base + b, base + c});
  }
  return *this;
}

// Leaves parts_ untouched, so more parts can be added and build called again. A skipped slot still
// yields a submesh, with index_count 0, which keeps the slot numbers in step.
mesh_data mesh_builder::build() const {
  mesh_data m;
  for (const auto& p : parts_) {
    // Offsets are read before this slot is appended. If slot 0 holds 24 vertices and 36 indices,
    // slot 1 starts at index 36 and its local index 0 becomes 24.
    const auto base = static_cast<std::uint32_t>(m.vertices.size());
    submesh s{static_cast<std::uint32_t>(m.indices.size()), static_cast<std::uint32_t>(p.indices.size())};
    m.vertices.insert(m.vertices.end(), p.vertices.begin(), p.vertices.end());
    for (auto i : p.indices) m.indices.push_back(base + i);
    m.submeshes.push_back(s);
  }
  return m;
}

// Each call multiplies on the right, giving T * Rx * Ry * Rz * S. A vertex is therefore scaled
// first, then turned about Z, Y and X in that order, and moved last.
glm::mat4 part_transform(glm::vec3 translate, glm::vec3 rotate_degrees, glm::vec3 scale) {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), translate);
  m = glm::rotate(m, glm::radians(rotate_degrees.x), {1, 0, 0});
  m = glm::rotate(m, glm::radians(rotate_degrees.y), {0, 1, 0});
  m = glm::rotate(m, glm::radians(rotate_degrees.z), {0, 0, 1});
  return glm::scale(m, scale);
}

}  // namespace engine
