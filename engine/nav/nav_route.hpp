#pragma once

// Paths shared by the agents that walk from one poly to one destination, and the geometry of
// following one; private to the crowd.

#include <DetourNavMeshQuery.h>

#include <cstddef>
#include <glm/glm.hpp>
#include <optional>
#include <vector>

#include "engine/nav/nav_detail.hpp"

namespace engine::nav_detail {

// How far from its route an agent may stray before the crowd takes it over; the walls near
// the route lower it (see `route::clearance`).
inline constexpr float route_max_offset = 4.0f;
inline constexpr float route_sample_step = 1.0f;  // clearance samples along the route

struct route {
  std::vector<glm::vec3> points;  // string-pulled corners, first requester's start to goal
  std::vector<float> along;       // arc length at each corner
  // Room to the nearest wall (or poly outside the filter) every `route_sample_step` along the
  // route, capped at `route_max_offset`. An agent within it of the route stands on its filter's
  // polys, so no surface query is needed while it follows the route.
  std::vector<float> clearance;
  float length() const { return along.back(); }
  // The sample at or before arc length `s`, and the lower of it and the next: a wall between
  // samples is never assumed away. An agent keeps the pair of the sample it is at, which it
  // leaves only every `route_sample_step`.
  std::size_t clearance_sample(float s) const;
  float clearance_from(std::size_t sample) const;
  float clearance_at(float s) const { return clearance_from(clearance_sample(s)); }
};

// A complete path to `to`, or none: partial paths and failures stay with the crowd's planner.
std::optional<route> plan_route(const dtNavMeshQuery& query, const dtQueryFilter& filter,
                                const snapped& from, const snapped& to, glm::vec3 half_extents);

struct route_point {
  int segment = 0;  // from points[segment] to points[segment + 1]
  float along = 0.0f;
  glm::vec3 point{0.0f};
  float offset = 0.0f;  // flat distance from the agent to `point`
};

// Nearest point on the route from `segment` on, looking a few segments ahead: an agent only
// walks forward, and a far segment that passes close by (a hairpin) must not capture it.
route_point project(const route& r, glm::vec3 p, int segment);

// The point at arc length `along` (clamped to the route), searched from `segment` on when the
// caller knows `along` lies at or beyond its start.
glm::vec3 point_at(const route& r, float along, int segment = 0);

}  // namespace engine::nav_detail
