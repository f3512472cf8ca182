#pragma once
// Navigation in the scene: the nav system owns the battlefield's mesh and crowd and moves every
// agent's object once a frame in game time (a pause holds them); nav_agent is the component.
#include <memory>
#include <optional>

#include "engine/core/join_list.hpp"
#include "engine/core/world.hpp"
#include "engine/nav/nav_crowd.hpp"
#include "engine/nav/nav_mesh.hpp"

namespace engine {

class nav_agent;

class nav_system : public system {
public:
  explicit nav_system(world& w) : world_(w) {}

  // Replaces the mesh (a new battlefield); agents already placed are re-added on it.
  void set_mesh(std::unique_ptr<nav_mesh> mesh);
  nav_mesh* mesh() const { return mesh_.get(); }
  nav_crowd* crowd() const { return crowd_.get(); }

  std::optional<glm::vec3> nearest_point(glm::vec3 p, float max_distance, std::string_view area) const {
    return mesh_ ? mesh_->nearest_point(p, max_distance, area) : std::nullopt;
  }

  void on_late_update() override;
  void on_scene_unload() override;

  // The component's side.
  void enlist(nav_agent& a);
  void drop(nav_agent& a);

private:
  world& world_;
  std::unique_ptr<nav_mesh> mesh_;
  std::unique_ptr<nav_crowd> crowd_;
  join_list<nav_agent> agents_;  // in the order they were enlisted
};

class nav_agent : public component {
public:
  nav_agent_params params;
  bool update_rotation = true;  // face the way it walks

  // Pushes a changed `params` to an agent already on the mesh.
  void apply_params();
  // Each takes effect at once when the agent is on the mesh, and at placement otherwise.
  void set_speed(float v);
  void set_radius(float r);
  void set_acceleration(float a);
  float speed() const { return params.speed; }
  float radius() const { return params.radius; }

  bool set_destination(glm::vec3 target);
  std::optional<glm::vec3> destination() const;
  void set_stopped(bool stopped);
  bool is_stopped() const { return stopped_; }
  // Places the agent without a path (false when the point is not near the mesh).
  bool warp(glm::vec3 position);
  glm::vec3 velocity() const;
  // Along the path; infinity while there is none.
  float remaining_distance() const;
  nav_path_status status() const;
  bool on_mesh() const { return id_.has_value(); }

  // Joins the crowd when enabled and takes its parameters again at its start, so that those
  // set right after add<nav_agent>() on a live object count.
  void on_start() override;
  void on_enable() override;
  void on_disable() override;

private:
  friend class nav_system;
  nav_crowd* crowd() const;
  std::optional<nav_agent_id> id_;
  std::optional<glm::vec3> pending_destination_;
  bool stopped_ = false;
  friend class join_list<nav_agent>;
  uint64_t listing_ = 0;  // its place in the system's list while enlisted, else 0
};

}  // namespace engine
