#pragma once
// Colliders and rigid bodies as components of scene objects, and the physics system that runs
// the collision world on the fixed step and delivers trigger callbacks to both sides.
//
// A collider takes its layer from its object and its pose from its object's world transform,
// copied in before every step; its shape is given in the object's local frame and scaled with
// the object.
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/physics/camera_ray.hpp"
#include "engine/physics/physics_world.hpp"

namespace engine {

class collider;

// What a trigger callback is told. `other` is null when the other side is already gone (its
// object was destroyed); `other_object` still compares equal to the handle one kept of it.
struct trigger_contact {
  collider* self = nullptr;
  collider* other = nullptr;
  ref<object> other_object;
  trigger_phase phase = trigger_phase::enter;
  exit_reason reason = exit_reason::none;
};

class physics_system;

class collider : public component {
public:
  shape geometry = sphere_shape{};
  bool is_trigger = false;

  collider_id id() const { return id_; }
  // Re-reads the shape and trigger flag after a change.
  void refresh();

  // Joins the collision world when enabled (queries see it at once) and re-reads its shape at
  // its start, so that a shape set right after add<collider>() on a live object counts.
  void on_start() override;
  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;

private:
  friend class physics_system;
  physics_system* system_ = nullptr;
  collider_id id_{};
  glm::vec3 last_scale_{1.f};
};

// Moves its object through the collision world (debris, knock-back). Needs a collider on the
// same object.
class rigid_body : public component {
public:
  body_desc desc;
  void set_velocity(glm::vec3 linear, glm::vec3 angular = glm::vec3(0.f));
  void set_kinematic(bool on);
  std::optional<body_state> state() const;
  void on_start() override;
  void on_destroy() override;

private:
  collider* attached_ = nullptr;
};

struct scene_hit {
  collider* hit = nullptr;
  object* hit_object = nullptr;
  glm::vec3 point{0.f};
  glm::vec3 normal{0.f};
  float distance = 0;
};

class physics_system : public system {
public:
  explicit physics_system(world& w, world_settings settings = {});

  physics_world& collision() { return physics_; }
  layer_table& layers() { return layers_; }
  // The mask of named layers; asserts on an unknown name, which is a programming error.
  layer_mask mask(std::initializer_list<std::string_view> names) const;

  std::vector<collider*> overlap_sphere(glm::vec3 center, float radius, layer_mask mask = all_layers,
                                        bool include_triggers = false) const;
  std::optional<scene_hit> raycast(glm::vec3 origin, glm::vec3 direction, float max_distance,
                                   layer_mask mask = all_layers, bool include_triggers = false) const;
  std::optional<scene_hit> raycast(const ray& r, layer_mask mask = all_layers,
                                   bool include_triggers = false) const {
    return raycast(r.origin, r.direction, r.length, mask, include_triggers);
  }
  // Pushes loose bodies away from a blast.
  size_t add_explosion_force(float force, glm::vec3 center, float radius, float upward_modifier = 0,
                             layer_mask mask = all_layers) {
    return physics_.add_explosion_force(force, center, radius, upward_modifier, mask);
  }

  void on_fixed_step() override;

  // The component layer's side; not for game code.
  void attach(collider& c);
  void detach(collider& c, exit_reason reason);
  collider* from_user(uint64_t user) const;
  void add_body(collider& c, const body_desc& d);

private:
  void sync_poses();
  void deliver(const trigger_event& e);

  world& world_;
  physics_world physics_;
  layer_table layers_;
  struct attachment {
    ref<collider> self;
    ref<object> owner;
    uint64_t user;
    uint64_t gone_at;  // the step at which the collider was found gone, 0 while it lives
  };
  std::vector<attachment> attached_;
  // The objects of attached_ by user value, for naming a contact's other side.
  struct user_owner {
    ref<object> owner;
    int attachments = 0;
  };
  std::unordered_map<uint64_t, user_owner> owners_;
  std::vector<ref<component>> listeners_;  // deliver's, kept for its capacity
  uint64_t steps_ = 0;
};

}  // namespace engine
