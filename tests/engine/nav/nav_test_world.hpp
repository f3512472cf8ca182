#pragma once

// Small worlds shared by the navigation tests and benchmarks.

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string_view>

#include "engine/nav/nav_crowd.hpp"
#include "engine/nav/nav_mesh.hpp"

namespace engine::nav_test {

// A flat rectangle at height y, wound so its normal points up.
inline void add_quad(nav_mesh_builder& b, glm::vec2 lo, glm::vec2 hi, float y,
                     std::string_view area) {
  const std::array<glm::vec3, 4> v{glm::vec3{lo.x, y, lo.y}, glm::vec3{lo.x, y, hi.y},
                                   glm::vec3{hi.x, y, hi.y}, glm::vec3{hi.x, y, lo.y}};
  const std::array<std::uint32_t, 6> i{0, 1, 2, 0, 2, 3};
  b.add_triangles(v, i, area);
}

// 40 x 20 of ground (z 0..20) with a 6 wide water lane beside it (z 20..26), and a wall across
// the middle of the ground from z 1 to z 15 that leaves a gap only on the water side.
struct walled_field {
  static constexpr glm::vec2 wall_min{19.0f, 1.0f};
  static constexpr glm::vec2 wall_max{21.0f, 15.0f};
  std::unique_ptr<nav_mesh> mesh;
  nav_obstacle_id wall;

  walled_field() {
    nav_mesh_builder b;
    add_quad(b, {0.0f, 0.0f}, {40.0f, 20.0f}, 0.0f, "ground");
    add_quad(b, {0.0f, 20.0f}, {40.0f, 26.0f}, 0.0f, "water");
    wall = b.add_obstacle(nav_box{{20.0f, 1.0f, 8.0f}, {1.0f, 1.0f, 7.0f}});
    mesh = b.build();
  }
};

// Battlefield-sized: 140 x 80 of ground with a water lane along one edge and a few blockers.
struct battlefield {
  std::unique_ptr<nav_mesh> mesh;
  std::vector<nav_obstacle_id> obstacles;

  battlefield() {
    nav_mesh_builder b;
    add_quad(b, {0.0f, 0.0f}, {140.0f, 70.0f}, 0.0f, "ground");
    add_quad(b, {0.0f, 70.0f}, {140.0f, 80.0f}, 0.0f, "water");
    obstacles.push_back(b.add_obstacle(nav_box{{40.0f, 1.5f, 20.0f}, {2.0f, 1.5f, 10.0f}}));
    obstacles.push_back(b.add_obstacle(nav_box{
        {70.0f, 1.5f, 45.0f}, {6.0f, 1.5f, 3.0f}, glm::angleAxis(0.6f, glm::vec3{0, 1, 0})}));
    obstacles.push_back(b.add_obstacle(nav_cylinder{{100.0f, 0.0f, 30.0f}, 5.0f, 4.0f}));
    obstacles.push_back(b.add_obstacle(nav_cylinder{{30.0f, 0.0f, 55.0f}, 3.0f, 4.0f}));
    obstacles.push_back(b.add_obstacle(nav_box{{115.0f, 1.5f, 58.0f}, {8.0f, 1.5f, 1.5f}}));
    mesh = b.build();
  }
};

}  // namespace engine::nav_test
