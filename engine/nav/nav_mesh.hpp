#pragma once

// Navigation mesh built from tagged triangle soup plus switchable obstacles.
// Standalone on purpose: no dependency on the object layer, vectors are glm.

#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class dtNavMesh;

namespace engine {

struct nav_build_settings {
  float cell_size = 0.25f;    // horizontal voxel size, world units
  float cell_height = 0.2f;   // vertical voxel size, world units
  float agent_radius = 0.5f;  // walkable space is eroded by this much
  float agent_height = 2.0f;
  float agent_max_climb = 0.5f;
  float agent_max_slope_degrees = 45.0f;
  int tile_size_cells = 64;              // one tile is tile_size_cells * cell_size wide
  float region_min_size = 8.0f;          // cells; smaller islands are dropped
  float region_merge_size = 20.0f;       // cells
  float edge_max_length = 12.0f;         // world units
  float edge_max_error = 1.3f;           // cells
  float detail_sample_distance = 6.0f;   // cells; below 0.9 disables detail sampling
  float detail_sample_max_error = 1.0f;  // cells
  // Box used to snap query points onto the mesh (half size per axis).
  glm::vec3 query_half_extents{2.0f, 4.0f, 2.0f};
};

// Upright or tilted box; tilted boxes carve the prism over their footprint.
struct nav_box {
  glm::vec3 center{0.0f};
  glm::vec3 half_extents{0.5f};
  glm::quat orientation{1.0f, 0.0f, 0.0f, 0.0f};
};

struct nav_cylinder {
  glm::vec3 base{0.0f};  // centre of the bottom disc
  float radius = 0.5f;
  float height = 1.0f;
};

using nav_obstacle_shape = std::variant<nav_box, nav_cylinder>;

struct nav_obstacle_id {
  std::uint32_t value = 0;
  friend bool operator==(nav_obstacle_id, nav_obstacle_id) = default;
};

// A named area. `id` is the Detour area id, `flag` the single poly-flag bit of that area.
struct nav_area {
  std::string name;
  float cost = 1.0f;
  std::uint8_t id = 0;
  std::uint16_t flag = 0;
};

inline constexpr std::size_t nav_max_areas = 16;  // one poly-flag bit each

struct nav_path {
  std::vector<glm::vec3> points;  // corners from start to end, both included
  bool partial = false;           // the goal was unreachable; the path ends nearest to it
  float length() const;
};

struct nav_input;  // geometry, areas and obstacles; shared by builder and mesh

class nav_mesh;

class nav_mesh_builder {
 public:
  explicit nav_mesh_builder(nav_build_settings settings = {});
  ~nav_mesh_builder();
  nav_mesh_builder(nav_mesh_builder&&) noexcept;
  nav_mesh_builder& operator=(nav_mesh_builder&&) noexcept;

  // Declares an area (or changes its cost). False when all area slots are taken.
  bool define_area(std::string_view name, float cost = 1.0f);

  // Adds walkable triangles tagged with `area` (declared on first use).
  // False when the area cannot be declared. Index count must be a multiple of 3.
  bool add_triangles(std::span<const glm::vec3> vertices, std::span<const std::uint32_t> indices,
                     std::string_view area);

  nav_obstacle_id add_obstacle(const nav_obstacle_shape& shape, bool enabled = true);

  // Null when there is no geometry or Recast/Detour fail. The input of the last mesh built in
  // the process is remembered with its tiles: the same input again is handed those tiles
  // instead of building them, which gives the same mesh.
  std::unique_ptr<nav_mesh> build() const;

 private:
  struct memo;
  static std::unique_ptr<memo>& last_built();
  static std::unique_ptr<nav_mesh> from_memo(const memo& m, const nav_input& in);
  std::unique_ptr<nav_input> input_;
};

class nav_mesh {
 public:
  ~nav_mesh();
  nav_mesh(const nav_mesh&) = delete;
  nav_mesh& operator=(const nav_mesh&) = delete;

  const nav_build_settings& settings() const;
  std::span<const nav_area> areas() const;

  // Poly flags of the named areas; an empty list means every area. None if a name is unknown.
  std::optional<std::uint16_t> area_flags(const std::vector<std::string>& areas) const;
  float area_cost(std::uint8_t area_id) const;

  // Nearest point on `area` within `max_distance` (true 3D distance) of `p`.
  std::optional<glm::vec3> nearest_point(glm::vec3 p, float max_distance,
                                         std::string_view area) const;

  // Straight path over the given areas (empty: all). None if either end is off the mesh.
  std::optional<nav_path> find_path(glm::vec3 from, glm::vec3 to,
                                    const std::vector<std::string>& areas = {}) const;

  // Switching rebuilds the tiles the obstacle touches. False for an unknown id.
  bool set_obstacle_enabled(nav_obstacle_id id, bool enabled);
  // Same for several obstacles, rebuilding each touched tile once.
  bool set_obstacles_enabled(std::span<const nav_obstacle_id> ids, bool enabled);
  std::optional<bool> obstacle_enabled(nav_obstacle_id id) const;

  // Bumped by every rebuild, so crowds know to re-find their polys.
  std::uint64_t generation() const;
  int tile_count() const;

  // For nav_crowd; the pointer stays valid for the mesh's lifetime (tiles are replaced in place).
  dtNavMesh* detour() const;

 private:
  friend class nav_mesh_builder;
  struct state;
  explicit nav_mesh(std::unique_ptr<state> s);
  std::unique_ptr<state> s_;
};

}  // namespace engine
