#pragma once

// Detour helpers shared by the mesh and the crowd; not part of the public interface.

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cstdint>
#include <glm/glm.hpp>
#include <optional>
#include <vector>

namespace engine {

class nav_mesh;

namespace nav_detail {

struct snapped {
  dtPolyRef ref = 0;
  glm::vec3 point{0.0f};
};

void configure_filter(const nav_mesh& mesh, std::uint16_t flags, dtQueryFilter& filter);

// Nearest poly within the box; none when the box holds no poly that passes the filter.
std::optional<snapped> snap(const dtNavMeshQuery& query, const dtQueryFilter& filter, glm::vec3 p,
                            glm::vec3 half_extents);

// Corners of the string-pulled path through `polys`; empty on failure.
std::vector<glm::vec3> straight_path(const dtNavMeshQuery& query, glm::vec3 from, glm::vec3 to,
                                     const dtPolyRef* polys, int npolys);

}  // namespace nav_detail
}  // namespace engine
