/*
 * Turns shape descriptions into posed world shapes and answers overlap, closest-point, distance
 * and ray questions about them. posed_shape::from runs first, because every test reads its world
 * points, box axes or bounding sphere. From there overlaps picks a test by the pair of kinds, and
 * intersect_ray culls and shortens the ray before handing it to the solver for the kind. Most
 * tests reduce to a distance between points, segments or boxes compared with a radius; two boxes
 * use separating axes instead. Nothing here keeps state between calls.
 */
#include "engine/physics/shapes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();

float length_sq(glm::vec3 v) { return glm::dot(v, v); }

// Projects p onto the line through a and b and clamps the parameter to 0..1, so points beyond an
// end give that end. A segment of zero length returns a, which avoids dividing by zero.
glm::vec3 closest_on_segment(glm::vec3 a, glm::vec3 b, glm::vec3 p) {
  const glm::vec3 ab = b - a;
  const float len_sq = length_sq(ab);
  if (len_sq <= 0.0f) return a;
  const float t = std::clamp(glm::dot(p - a, ab) / len_sq, 0.0f, 1.0f);
  return a + t * ab;
}

// The columns of axes are orthonormal, so the transpose is the inverse rotation. Only rotation is
// applied: for a point, the caller subtracts the box center first, while directions go in as they
// are.
glm::vec3 to_box_frame(const posed_shape& box, glm::vec3 v) { return glm::transpose(box.axes) * v; }

bool box_box(const posed_shape& a, const posed_shape& b) {
  // Separating axes: the 3 + 3 face normals and the 9 edge cross products. The small epsilon
  // keeps near-parallel edges (whose cross product is almost zero) from inventing a gap.
  constexpr float eps = 1e-6f;
  // r[i][j] is the cosine between axis i of a and axis j of b, so every projection below can be
  // done in a's frame without further world-space vectors.
  float r[3][3];
  float abs_r[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r[i][j] = glm::dot(a.axes[i], b.axes[j]);
      abs_r[i][j] = std::abs(r[i][j]) + eps;
    }
  }
  const glm::vec3 d = b.p0 - a.p0;
  const float t[3] = {glm::dot(d, a.axes[0]), glm::dot(d, a.axes[1]), glm::dot(d, a.axes[2])};
  const glm::vec3& ea = a.half;
  const glm::vec3& eb = b.half;
  // Face normals of a: the boxes are apart if the center offset exceeds both projected half sizes.
  // Two aligned boxes of half extent 1 with centers 3 apart on x give 3 > 1 + 1, a gap.
  for (int i = 0; i < 3; ++i) {
    const float rb = eb[0] * abs_r[i][0] + eb[1] * abs_r[i][1] + eb[2] * abs_r[i][2];
    if (std::abs(t[i]) > ea[i] + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    const float ra = ea[0] * abs_r[0][j] + ea[1] * abs_r[1][j] + ea[2] * abs_r[2][j];
    const float proj = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
    if (std::abs(proj) > ra + eb[j]) return false;
  }
  // Cross products of an edge of a and an edge of b. The axis is perpendicular to both edges, so
  // extents i of a and j of b contribute nothing and only the other two of each box appear. The
  // axis is not normalized, which is fine because both sides of the comparison scale alike.
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3;
    const int i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3;
      const int j2 = (j + 2) % 3;
      const float ra = ea[i1] * abs_r[i2][j] + ea[i2] * abs_r[i1][j];
      const float rb = eb[j1] * abs_r[i][j2] + eb[j2] * abs_r[i][j1];
      const float proj = t[i2] * r[i1][j] - t[i1] * r[i2][j];
      if (std::abs(proj) > ra + rb) return false;
    }
  }
  return true;
}

// A capsule touches the box when its core segment comes within radius of it. Moving the segment
// into the box's frame lets the distance routine work with an axis-aligned box at the origin.
bool box_segment(const posed_shape& box, glm::vec3 a, glm::vec3 b, float radius) {
  const glm::vec3 p = to_box_frame(box, a - box.p0);
  const glm::vec3 d = to_box_frame(box, b - a);
  return segment_box_distance_sq(p, d, box.half) <= radius * radius;
}

// Solves t*t + 2*b*t + c = 0, which relies on d having unit length. From 5 units away towards a
// sphere of radius 1, b = -5 and c = 24, so disc = 1 and t = 5 - 1 = 4. Starting inside or on the
// surface gives 0.
std::optional<float> ray_sphere_t(glm::vec3 center, float radius, glm::vec3 o, glm::vec3 d) {
  const glm::vec3 m = o - center;
  const float b = glm::dot(m, d);
  const float c = glm::dot(m, m) - radius * radius;
  if (c <= 0.0f) return 0.0f;
  // The origin is outside by now, so a ray heading away from the center can't meet the sphere.
  if (b > 0.0f) return std::nullopt;
  const float disc = b * b - c;
  if (disc < 0.0f) return std::nullopt;
  return std::max(0.0f, -b - std::sqrt(disc));
}

std::optional<shape_ray_hit> ray_sphere(const posed_shape& s, glm::vec3 o, glm::vec3 d,
                                        float max_distance) {
  auto t = ray_sphere_t(s.p0, s.radius, o, d);
  if (!t || *t > max_distance) return std::nullopt;
  shape_ray_hit hit{*t, o + *t * d, -d};
  // The default normal -d stays for a start inside, and for a zero radius, where the division
  // would fail.
  if (*t > 0.0f && s.radius > 0.0f) hit.normal = (hit.point - s.p0) / s.radius;
  return hit;
}

// Slab test in the box's frame: the ray is inside the box while it is inside all three slabs, so
// the entry is the latest slab entry and the exit the earliest slab exit.
std::optional<shape_ray_hit> ray_box(const posed_shape& s, glm::vec3 o, glm::vec3 d,
                                     float max_distance) {
  const glm::vec3 lo = to_box_frame(s, o - s.p0);
  const glm::vec3 ld = to_box_frame(s, d);
  float t_min = -inf;
  float t_max = inf;
  int axis = -1;
  float sign = 0.0f;
  for (int k = 0; k < 3; ++k) {
    // Parallel to this slab: the ray is either between the planes all along, and the axis sets no
    // limit, or it misses. Dividing by a component this small is avoided.
    if (std::abs(ld[k]) < 1e-12f) {
      if (std::abs(lo[k]) > s.half[k]) return std::nullopt;
      continue;
    }
    float t1 = (-s.half[k] - lo[k]) / ld[k];
    float t2 = (s.half[k] - lo[k]) / ld[k];
    // Entering through the face the ray points against.
    const float face = ld[k] > 0.0f ? -1.0f : 1.0f;
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > t_min) {
      t_min = t1;
      axis = k;
      sign = face;
    }
    t_max = std::min(t_max, t2);
    if (t_min > t_max) return std::nullopt;
  }
  // A negative exit puts the whole box behind the origin. With the exit ahead and the entry at or
  // before 0, the ray starts inside.
  if (t_max < 0.0f) return std::nullopt;
  if (t_min <= 0.0f || axis < 0) return shape_ray_hit{0.0f, o, -d};
  if (t_min > max_distance) return std::nullopt;
  return shape_ray_hit{t_min, o + t_min * d, s.axes[axis] * sign};
}

std::optional<shape_ray_hit> ray_capsule(const posed_shape& s, glm::vec3 o, glm::vec3 d,
                                         float max_distance) {
  const float r2 = s.radius * s.radius;
  if (length_sq(o - closest_on_segment(s.p0, s.p1, o)) <= r2) return shape_ray_hit{0.0f, o, -d};
  // The capsule is the union of the side of a finite cylinder and two end spheres, so the first
  // entry is the earliest entry into any of them.
  float best = inf;
  const glm::vec3 ba = s.p1 - s.p0;
  const glm::vec3 oa = o - s.p0;
  const float baba = glm::dot(ba, ba);
  const float bard = glm::dot(ba, d);
  const float baoa = glm::dot(ba, oa);
  // Quadratic for the infinite cylinder, scaled by baba to avoid normalizing the axis. A ray
  // almost parallel to the axis makes a_coef vanish; it can then enter only through an end sphere,
  // so the side is skipped.
  const float a_coef = baba - bard * bard;
  if (baba > 0.0f && a_coef > 1e-12f * baba) {
    const float b_coef = baba * glm::dot(d, oa) - baoa * bard;
    const float c_coef = baba * glm::dot(oa, oa) - baoa * baoa - r2 * baba;
    const float h = b_coef * b_coef - a_coef * c_coef;
    if (h >= 0.0f) {
      const float t = (-b_coef - std::sqrt(h)) / a_coef;
      // y is the hit's position along the axis times baba, so 0..baba means between the ends. With
      // ends (0,0,0) and (0,2,0), radius 1 and a ray from (-5,1,0) along +x, t = (20 - 4) / 4 = 4
      // and y = 2 lies within 0..4.
      const float y = baoa + t * bard;
      if (t >= 0.0f && y >= 0.0f && y <= baba) best = t;
    }
  }
  for (glm::vec3 end : {s.p0, s.p1}) {
    if (auto t = ray_sphere_t(end, s.radius, o, d)) best = std::min(best, *t);
  }
  if (best > max_distance) return std::nullopt;
  shape_ray_hit hit{best, o + best * d, -d};
  // The normal points from the nearest core point to the hit, which suits side and caps alike.
  const glm::vec3 n = hit.point - closest_on_segment(s.p0, s.p1, hit.point);
  if (length_sq(n) > 0.0f) hit.normal = glm::normalize(n);
  return hit;
}

}  // namespace

// An axis of zero length falls back to +y, so the result never holds NaN from the division.
capsule_shape capsule_shape::from_axis(glm::vec3 center, glm::vec3 axis, float half_height,
                                       float radius) {
  const float len = glm::length(axis);
  const glm::vec3 unit = len > 0.0f ? axis / len : glm::vec3(0.0f, 1.0f, 0.0f);
  return capsule_shape{center - unit * half_height, center + unit * half_height, radius};
}

posed_shape posed_shape::from(const shape& s, const pose& p) {
  posed_shape out;
  if (const auto* sp = std::get_if<sphere_shape>(&s)) {
    out.kind = shape_kind::sphere;
    out.p0 = p.position + p.rotation * sp->center;
    out.radius = sp->radius;
  } else if (const auto* bx = std::get_if<box_shape>(&s)) {
    out.kind = shape_kind::box;
    out.p0 = p.position + p.rotation * bx->center;
    out.half = bx->half_extents;
    // Normalized because mat3_cast yields a pure rotation only for a unit quaternion, and
    // to_box_frame depends on orthonormal axes.
    out.axes = glm::mat3_cast(glm::normalize(p.rotation * bx->rotation));
  } else {
    const auto& cp = std::get<capsule_shape>(s);
    out.kind = shape_kind::capsule;
    out.p0 = p.position + p.rotation * cp.a;
    out.p1 = p.position + p.rotation * cp.b;
    out.radius = cp.radius;
  }
  // Bounding sphere for the cull in intersect_ray. It must enclose the whole shape or real hits
  // get lost: a box with half extents (1,2,2) needs its corner distance, 3, and a capsule half its
  // segment length plus the radius.
  out.bound_center = out.p0;
  out.bound_radius = out.radius;
  if (out.kind == shape_kind::box) {
    out.bound_radius = glm::length(out.half);
  } else if (out.kind == shape_kind::capsule) {
    out.bound_center = 0.5f * (out.p0 + out.p1);
    out.bound_radius += 0.5f * glm::length(out.p1 - out.p0);
  }
  return out;
}

aabb posed_shape::bounds() const {
  switch (kind) {
    case shape_kind::sphere:
      return {p0 - glm::vec3(radius), p0 + glm::vec3(radius)};
    case shape_kind::box: {
      glm::vec3 ext{0.0f};
      // Each box axis adds its absolute reach along x, y and z. A cube of half extent 1 turned 45
      // degrees about z reaches about 0.707 + 0.707 = 1.414 on x.
      for (int k = 0; k < 3; ++k) ext += glm::abs(axes[k]) * half[k];
      return {p0 - ext, p0 + ext};
    }
    case shape_kind::capsule:
      return {glm::min(p0, p1) - glm::vec3(radius), glm::max(p0, p1) + glm::vec3(radius)};
  }
  return {};
}

// Finds the closest points p0 + s*d1 and q0 + t*d2 by minimizing over both parameters within 0..1.
// Segments shorter than about a millionth of a unit count as points, which keeps a and e out of
// the divisors.
float segment_segment_distance_sq(glm::vec3 p0, glm::vec3 p1, glm::vec3 q0, glm::vec3 q1) {
  const glm::vec3 d1 = p1 - p0;
  const glm::vec3 d2 = q1 - q0;
  const glm::vec3 r = p0 - q0;
  const float a = glm::dot(d1, d1);
  const float e = glm::dot(d2, d2);
  const float f = glm::dot(d2, r);
  constexpr float tiny = 1e-12f;
  float s = 0.0f;
  float t = 0.0f;
  if (a <= tiny && e <= tiny) return length_sq(p0 - q0);
  if (a <= tiny) {
    t = std::clamp(f / e, 0.0f, 1.0f);
  } else {
    const float c = glm::dot(d1, r);
    if (e <= tiny) {
      s = std::clamp(-c / a, 0.0f, 1.0f);
    } else {
      const float b = glm::dot(d1, d2);
      const float denom = a * e - b * b;
      // The denominator nears zero for parallel segments, where many pairs are equally close; s =
      // 0 is then as good a start as another, and t follows from it.
      s = denom > tiny * a * e ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
      t = (b * s + f) / e;
      // Clamping t moves the point on the second segment, so s must be solved again for that end;
      // the earlier s belonged to the unclamped t.
      if (t < 0.0f) {
        t = 0.0f;
        s = std::clamp(-c / a, 0.0f, 1.0f);
      } else if (t > 1.0f) {
        t = 1.0f;
        s = std::clamp((b - c) / a, 0.0f, 1.0f);
      }
    }
  }
  return length_sq((p0 + d1 * s) - (q0 + d2 * t));
}

float segment_box_distance_sq(glm::vec3 p, glm::vec3 d, glm::vec3 half) {
  // The squared distance along the segment is piecewise quadratic, with pieces bounded where
  // the segment crosses a slab plane; minimising each piece exactly gives the exact distance.
  float ts[8];
  // At most 8 entries: both ends plus two planes on each of three axes. Crossings at exactly 0 or
  // 1 are dropped since the ends are already there.
  int n = 0;
  ts[n++] = 0.0f;
  for (int k = 0; k < 3; ++k) {
    if (d[k] == 0.0f) continue;
    for (float bound : {-half[k], half[k]}) {
      const float t = (bound - p[k]) / d[k];
      if (t > 0.0f && t < 1.0f) ts[n++] = t;
    }
  }
  ts[n++] = 1.0f;
  for (int i = 1; i < n; ++i) {
    for (int k = i; k > 0 && ts[k - 1] > ts[k]; --k) std::swap(ts[k - 1], ts[k]);
  }
  float best = inf;
  for (int i = 0; i + 1 < n; ++i) {
    const float t0 = ts[i];
    const float t1 = ts[i + 1];
    // No plane is crossed within a piece, so its midpoint tells which axes lie outside the box for
    // the whole piece. Axes inside add no distance.
    const float tm = 0.5f * (t0 + t1);
    float target[3];
    bool active[3];
    float num = 0.0f;
    float den = 0.0f;
    for (int k = 0; k < 3; ++k) {
      const float x = p[k] + tm * d[k];
      active[k] = x < -half[k] || x > half[k];
      target[k] = x < -half[k] ? -half[k] : half[k];
      if (active[k]) {
        num += d[k] * (p[k] - target[k]);
        den += d[k] * d[k];
      }
    }
    // A zero den means the distance doesn't change along this piece, so its start will do. For p =
    // (-3,2,0), d = (6,0,0) and half extents 1, the middle piece has only y outside and gives 1.
    const float t = den > 0.0f ? std::clamp(-num / den, t0, t1) : t0;
    float f = 0.0f;
    for (int k = 0; k < 3; ++k) {
      if (!active[k]) continue;
      const float g = p[k] + t * d[k] - target[k];
      f += g * g;
    }
    best = std::min(best, f);
  }
  return best;
}

bool overlaps(const posed_shape& a, const posed_shape& b) {
  // Ordering the pair by kind leaves only six combinations to handle, and the swapped call can't
  // swap again.
  if (a.kind > b.kind) return overlaps(b, a);
  switch (a.kind) {
    case shape_kind::sphere: {
      const float rr = a.radius + b.radius;
      switch (b.kind) {
        case shape_kind::sphere:
          return length_sq(a.p0 - b.p0) <= rr * rr;
        case shape_kind::box:
          return distance_sq(b, a.p0) <= a.radius * a.radius;
        case shape_kind::capsule:
          return length_sq(a.p0 - closest_on_segment(b.p0, b.p1, a.p0)) <= rr * rr;
      }
      break;
    }
    case shape_kind::box:
      if (b.kind == shape_kind::box) return box_box(a, b);
      return box_segment(a, b.p0, b.p1, b.radius);
    case shape_kind::capsule: {
      const float rr = a.radius + b.radius;
      return segment_segment_distance_sq(a.p0, a.p1, b.p0, b.p1) <= rr * rr;
    }
  }
  return false;
}

// A point inside the shape is returned unchanged, not pushed to the surface. For round shapes that
// early return also covers len = 0, so the division below is never by zero.
glm::vec3 closest_point(const posed_shape& s, glm::vec3 point) {
  switch (s.kind) {
    case shape_kind::sphere:
    case shape_kind::capsule: {
      const glm::vec3 core =
          s.kind == shape_kind::sphere ? s.p0 : closest_on_segment(s.p0, s.p1, point);
      const glm::vec3 off = point - core;
      const float len = glm::length(off);
      if (len <= s.radius) return point;
      return core + off * (s.radius / len);
    }
    case shape_kind::box: {
      const glm::vec3 local = glm::clamp(to_box_frame(s, point - s.p0), -s.half, s.half);
      return s.p0 + s.axes * local;
    }
  }
  return point;
}

float distance_sq(const posed_shape& s, glm::vec3 point) {
  if (s.kind == shape_kind::box) {
    const glm::vec3 local = to_box_frame(s, point - s.p0);
    // Per axis, how far the point lies beyond the face, or 0 when within it; the length of that
    // vector is the distance to the box.
    const glm::vec3 out = glm::max(glm::abs(local) - s.half, glm::vec3(0.0f));
    return length_sq(out);
  }
  const glm::vec3 core = s.kind == shape_kind::sphere ? s.p0 : closest_on_segment(s.p0, s.p1, point);
  const float d = std::max(0.0f, glm::length(point - core) - s.radius);
  return d * d;
}

std::optional<shape_ray_hit> intersect_ray(const posed_shape& s, glm::vec3 origin,
                                           glm::vec3 direction, float max_distance) {
  // Written as a negation so that NaN is rejected along with negative distances.
  if (!(max_distance >= 0.0f)) return std::nullopt;
  // Rays passing well clear of the bounding sphere are dismissed cheaply; the margin covers
  // rounding in the perpendicular distance far from the origin.
  const glm::vec3 to_center = s.bound_center - origin;
  const float along = glm::dot(to_center, direction);
  const glm::vec3 across = to_center - along * direction;
  const float bound = s.bound_radius;
  const float margin = bound * 1e-3f + std::abs(along) * 1e-5f + 1e-6f;
  if (glm::dot(across, across) > (bound + margin) * (bound + margin)) return std::nullopt;
  // Solved from far away, the quadratics lose most of a float's digits to cancellation (a
  // camera ray 800 m out was off by 3 cm). Start the ray near the shape instead, well outside
  // its bounding sphere so that "starts inside" still means what it says.
  const float skip = std::max(0.0f, along - 2.0f * bound);
  // The start still lies before the shape, so a skip beyond the limit means any hit would be too.
  if (skip > max_distance) return std::nullopt;
  const glm::vec3 start = origin + direction * skip;
  const float reach = max_distance - skip;
  std::optional<shape_ray_hit> hit;
  switch (s.kind) {
    case shape_kind::sphere:
      hit = ray_sphere(s, start, direction, reach);
      break;
    case shape_kind::box:
      hit = ray_box(s, start, direction, reach);
      break;
    case shape_kind::capsule:
      hit = ray_capsule(s, start, direction, reach);
      break;
  }
  // Only the distance is relative to the moved start; point and normal are already in world space.
  if (hit) hit->distance += skip;
  return hit;
}

}  // namespace engine
