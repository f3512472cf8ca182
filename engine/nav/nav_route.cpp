/*
 * Plans a complete route between two snapped points and does the geometry of following it.
 * plan_route turns Detour's poly corridor into corners, adds the arc length at each, then uses
 * point_at to place the wall-clearance samples. While following, project maps a position onto the
 * route and point_at maps an arc length back to a position. Arc lengths and offsets are measured
 * in the xz plane, while returned points keep their interpolated height.
 */
#include "engine/nav/nav_route.hpp"

#include <algorithm>
#include <cmath>

namespace engine::nav_detail {

namespace {

constexpr int max_route_polys = 2048;
constexpr int projection_lookahead = 3;  // segments

glm::vec2 flat(glm::vec3 v) { return {v.x, v.z}; }

float wall_distance(const dtNavMeshQuery& query, const dtQueryFilter& filter, glm::vec3 p,
                    glm::vec3 half_extents) {
  // A snap that moves the point more than 0.01 sideways counts as off the filter's polys and
  // leaves no room; a change in height alone is accepted.
  const auto at = snap(query, filter, p, half_extents);
  if (!at || glm::distance(flat(at->point), flat(p)) > 0.01f) return 0.0f;
  float hit = route_max_offset;
  glm::vec3 hit_pos, hit_normal;
  if (dtStatusFailed(query.findDistanceToWall(at->ref, &at->point.x, route_max_offset, &filter, &hit,
                                              &hit_pos.x, &hit_normal.x)))
    return 0.0f;
  return std::min(hit, route_max_offset);
}

}  // namespace

std::size_t route::clearance_sample(float s) const {
  // With a step of 1, s = 2.7 truncates to sample 2, and clearance_from then takes the lower of
  // samples 2 and 3.
  return static_cast<std::size_t>(std::clamp(s / route_sample_step, 0.0f, float(clearance.size() - 1)));
}

float route::clearance_from(std::size_t i) const {
  return std::min(clearance[i], clearance[std::min(i + 1, clearance.size() - 1)]);
}

std::optional<route> plan_route(const dtNavMeshQuery& query, const dtQueryFilter& filter,
                                const snapped& from, const snapped& to, glm::vec3 half_extents) {
  std::vector<dtPolyRef> polys(max_route_polys);
  int npolys = 0;
  const dtStatus st = query.findPath(from.ref, to.ref, &from.point.x, &to.point.x, &filter,
                                     polys.data(), &npolys, max_route_polys);
  if (dtStatusFailed(st) || npolys == 0 || dtStatusDetail(st, DT_PARTIAL_RESULT) ||
      polys[static_cast<std::size_t>(npolys - 1)] != to.ref)
    return std::nullopt;
  route r;
  r.points = straight_path(query, from.point, to.point, polys.data(), npolys);
  if (r.points.empty()) return std::nullopt;
  // A single corner is doubled so that a route has at least one segment; project and point_at rely
  // on this when they compute size - 2.
  if (r.points.size() == 1) r.points.push_back(r.points.back());
  r.along.push_back(0.0f);
  for (std::size_t i = 1; i < r.points.size(); ++i)
    r.along.push_back(r.along.back() + glm::distance(flat(r.points[i - 1]), flat(r.points[i])));
  // A length of 3.4 gives 5 samples, at 0 to 4; point_at clamps the last one to the goal.
  const int samples = static_cast<int>(std::ceil(r.length() / route_sample_step)) + 1;
  for (int i = 0; i < samples; ++i)
    r.clearance.push_back(wall_distance(query, filter, point_at(r, float(i) * route_sample_step), half_extents));
  return r;
}

route_point project(const route& r, glm::vec3 p, int segment) {
  route_point best;
  float best_d2 = INFINITY;
  const int last = std::min(int(r.points.size()) - 2, segment + projection_lookahead);
  for (int s = std::max(segment, 0); s <= last; ++s) {
    const glm::vec2 a = flat(r.points[std::size_t(s)]), b = flat(r.points[std::size_t(s) + 1]);
    const glm::vec2 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 1e-8f ? std::clamp(glm::dot(flat(p) - a, ab) / len2, 0.0f, 1.0f) : 1.0f;
    const glm::vec2 q = a + ab * t;
    const float d2 = glm::dot(flat(p) - q, flat(p) - q);
    // Ties go to the later segment, so an agent at a corner moves on to the next leg.
    if (d2 <= best_d2) {
      best_d2 = d2;
      best.segment = s;
      best.along = r.along[std::size_t(s)] + t * std::sqrt(len2);
      best.point = glm::mix(r.points[std::size_t(s)], r.points[std::size_t(s) + 1], t);
    }
  }
  best.offset = std::sqrt(best_d2);
  return best;
}

glm::vec3 point_at(const route& r, float along, int segment) {
  along = std::clamp(along, 0.0f, r.length());
  // The last corner at or before `along`: walked from the caller's segment, which is at most a
  // few corners short of it, else searched.
  std::size_t i = static_cast<std::size_t>(std::max(segment, 0));
  if (i < r.along.size() && r.along[i] <= along) {
    while (i + 1 < r.along.size() && r.along[i + 1] <= along) ++i;
  } else {
    const auto it = std::upper_bound(r.along.begin(), r.along.end(), along);
    // With corners at 0, 4 and 9, along = 5 makes upper_bound find corner 2, so i = 1 and t = 0.2.
    i = static_cast<std::size_t>(std::max<std::ptrdiff_t>(it - r.along.begin(), 1)) - 1;
  }
  // The last corner starts no segment, so along = 9 steps back to segment 1 with t = 1.
  i = std::min(i, r.points.size() - 2);
  const float len = r.along[i + 1] - r.along[i];
  const float t = len > 1e-6f ? (along - r.along[i]) / len : 1.0f;
  return glm::mix(r.points[i], r.points[i + 1], std::clamp(t, 0.0f, 1.0f));
}

}  // namespace engine::nav_detail
