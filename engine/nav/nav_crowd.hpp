#pragma once

// Crowd of agents walking a nav_mesh, with local avoidance between them.

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class nav_mesh;

struct nav_agent_id {
  std::uint32_t value = 0;
  friend bool operator==(nav_agent_id, nav_agent_id) = default;
};

struct nav_agent_params {
  float speed = 3.5f;
  float acceleration = 8.0f;
  float radius = 0.5f;  // 0 is allowed (a wreck that must not block others)
  float height = 2.0f;
  float stopping_distance = 0.0f;  // arrival counts within this distance of the destination
  bool auto_braking = true;        // slow down to halt at the destination instead of overshooting
  bool avoidance = true;           // steer around other agents
  int avoidance_quality = 2;       // 0 (cheapest) .. 3
  // Push away from neighbours in range. Off by default: it also pushes agents off goals that
  // lie near other agents and can hold them short of arrival.
  float separation = 0.0f;
  // May walk a path shared with others from the same poly to the same destination, stepped
  // by the crowd itself instead of Detour (far cheaper); the crowd takes it back when it is
  // warped, switches areas or strays from that path. For units that keep to open ground.
  bool shared_route = false;
  std::vector<std::string> areas;  // allowed areas; empty means all
};

enum class nav_path_status {
  none,     // no destination
  pending,  // destination set, path being computed
  moving,   // path planned; the agent follows it unless stopped
  arrived,  // within stopping distance (the agent brakes and stays)
  failed,   // no path could be planned
};

struct nav_crowd_settings {
  // Detour walks every slot of its crowd on each update, used or not, so the crowd makes room
  // for this many at first and doubles it whenever it fills, up to max_agents.
  int initial_agents = 32;
  int max_agents = 1 << 15;  // Detour numbers the agents in its neighbour grid in 16 bits
  float max_agent_radius = 2.0f;  // sizes the neighbour grid
};

class nav_crowd {
 public:
  // The mesh must outlive the crowd.
  explicit nav_crowd(nav_mesh& mesh, const nav_crowd_settings& settings = {});
  ~nav_crowd();
  nav_crowd(nav_crowd&&) noexcept;
  nav_crowd& operator=(nav_crowd&&) noexcept;

  // None when the crowd is full at max_agents, the areas are unknown or `position` is not near the mesh.
  std::optional<nav_agent_id> add_agent(glm::vec3 position, const nav_agent_params& params);
  bool remove_agent(nav_agent_id id);
  bool contains(nav_agent_id id) const;
  std::size_t agent_count() const;
  // Agents it holds before it next grows.
  std::size_t capacity() const;

  // Snaps the target onto the agent's areas; false if nothing is near it.
  bool set_destination(nav_agent_id id, glm::vec3 target);
  bool clear_destination(nav_agent_id id);
  // A stopped agent brakes to a halt and keeps its destination; resume walks on.
  bool stop(nav_agent_id id);
  bool resume(nav_agent_id id);
  bool is_stopped(nav_agent_id id) const;
  // Places the agent at once (snapped onto the mesh); it re-plans to its destination from there.
  bool warp(nav_agent_id id, glm::vec3 position);

  bool set_params(nav_agent_id id, const nav_agent_params& params);
  bool set_speed(nav_agent_id id, float speed);
  bool set_radius(nav_agent_id id, float radius);
  std::optional<nav_agent_params> params(nav_agent_id id) const;

  struct motion_state {
    glm::vec3 position;
    glm::vec3 velocity;
  };
  // Position and velocity in one look-up, for whoever moves every agent's object each frame.
  std::optional<motion_state> motion(nav_agent_id id) const;
  std::optional<glm::vec3> position(nav_agent_id id) const;
  std::optional<glm::vec3> velocity(nav_agent_id id) const;
  std::optional<glm::vec3> destination(nav_agent_id id) const;  // the snapped target
  // Length of the remaining path; none without a planned path.
  std::optional<float> remaining_distance(nav_agent_id id) const;
  nav_path_status path_status(nav_agent_id id) const;
  bool path_partial(
      nav_agent_id id) const;  // the destination is unreachable; walking to the nearest point
  // Stepped by the crowd itself along a route shared with others, rather than by Detour.
  bool on_shared_route(nav_agent_id id) const;

  void update(float dt);

 private:
  struct state;
  std::unique_ptr<state> s_;
};

}  // namespace engine
