#pragma once

// The collision world: colliders with trigger events, scene queries and a few loose rigid
// bodies. It knows nothing of scene objects; each collider carries an opaque user value that
// the owner maps back to whatever it belongs to, and the owner copies poses in before a step.
//
// One fixed step, in order:
//   integrate(dt);        // bodies move (their poses are the world's to read back)
//   step();               // trigger pairs are found and this step's events collected
//   dispatch(handler);    // events delivered from a copy; changes made meanwhile are safe

#include "engine/physics/broad_phase.hpp"
#include "engine/physics/layers.hpp"
#include "engine/physics/shapes.hpp"

#include <glm/glm.hpp>

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace engine {

// Ordered by slot index first: among live colliders that is a total, repeatable order.
struct collider_id {
  std::uint32_t index = ~std::uint32_t{0};
  std::uint32_t generation = 0;

  constexpr bool valid() const { return index != ~std::uint32_t{0}; }
  constexpr std::uint64_t value() const {
    return (static_cast<std::uint64_t>(index) << 32) | generation;
  }
  friend constexpr auto operator<=>(const collider_id&, const collider_id&) = default;
};

enum class trigger_phase : std::uint8_t { enter, stay, exit };

enum class exit_reason : std::uint8_t {
  none,         // not an exit
  left,         // the two stopped overlapping (or stopped being a pair the rules allow)
  disabled,     // a collider was switched off
  deactivated,  // a collider's object was deactivated
  destroyed,    // a collider was removed because its object was destroyed
};

// One side's view of a pair event; every pair event is delivered twice, once to each side.
struct trigger_event {
  trigger_phase phase = trigger_phase::enter;
  exit_reason reason = exit_reason::none;
  collider_id self;
  collider_id other;
  std::uint64_t self_user = 0;
  std::uint64_t other_user = 0;
  // For disabled / deactivated / destroyed: the collider that went away (self or other).
  collider_id cause;
};

struct collider_desc {
  shape geometry = sphere_shape{};
  pose placement;
  layer layer_number = default_layer;
  bool trigger = false;
  bool enabled = true;
  std::uint64_t user = 0;
};

struct raycast_hit {
  collider_id collider;
  std::uint64_t user = 0;
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
  float distance = 0.0f;
};

struct body_desc {
  bool kinematic = false;  // moved by its owner through set_pose, never by integrate
  float mass = 1.0f;
  glm::vec3 velocity{0.0f};
  glm::vec3 angular_velocity{0.0f};  // radians per second, world axes
  bool use_gravity = true;
  float friction = 0.6f;     // Coulomb coefficient against the ground
  float restitution = 0.0f;  // share of the falling speed kept on landing
  float linear_damping = 0.0f;
  float angular_damping = 0.05f;
};

struct body_state {
  body_desc desc;
  bool grounded = false;  // touched the ground in the last integrate
};

// May be changed between steps through physics_world::settings(); the grid follows at the
// next step.
struct world_settings {
  float cell_size = 4.0f;
  std::uint32_t max_cells_per_collider = 64;  // bigger colliders are checked against all
  glm::vec3 gravity{0.0f, -9.81f, 0.0f};
  std::optional<float> ground_height;  // a plane bodies rest on, if any
  layer_mask ground_mask = 0;          // solid colliders on these layers hold bodies up too
};

class physics_world {
 public:
  using event_handler = std::function<void(const trigger_event&)>;

  explicit physics_world(world_settings settings = {});

  // --- colliders ---------------------------------------------------------------------------
  // Calls naming an unknown or removed id do nothing and return false.
  collider_id add_collider(const collider_desc& desc);
  // The collider stops taking part at once (queries, further enter/stay); its pairs' exits,
  // with `reason`, come in the next step's events, to both sides.
  bool remove_collider(collider_id id, exit_reason reason = exit_reason::destroyed);
  // Switching off behaves like removal for events (`reason` goes to the exits); switching back
  // on makes fresh pairs, so an off/on within one step still gives exit and then enter.
  bool set_enabled(collider_id id, bool enabled, exit_reason reason = exit_reason::disabled);
  bool set_pose(collider_id id, const pose& p);
  bool set_shape(collider_id id, const shape& s);
  bool set_trigger(collider_id id, bool trigger);
  bool set_layer(collider_id id, layer l);
  bool set_user(collider_id id, std::uint64_t user);

  bool contains(collider_id id) const;
  std::optional<collider_desc> collider(collider_id id) const;
  // The user value alone, for mapping query results back without copying the description.
  std::optional<std::uint64_t> user(collider_id id) const;
  std::optional<aabb> bounds(collider_id id) const;
  std::size_t collider_count() const { return live_count_; }

  layer_matrix& layer_rules() { return layer_rules_; }
  const layer_matrix& layer_rules() const { return layer_rules_; }
  world_settings& settings() { return settings_; }
  const world_settings& settings() const { return settings_; }

  // --- triggers ----------------------------------------------------------------------------
  // Finds this step's pairs (both enabled, at least one a trigger, layers allowed to meet) and
  // returns the events: all exits, then all enters, then all stays; within each group pairs
  // are in ascending (lower id, higher id) order and the lower id's event comes first.
  // Replaces events not yet dispatched. Not to be called from inside dispatch. The span lasts
  // until the next step() or dispatch().
  std::span<const trigger_event> step();
  std::span<const trigger_event> events() const { return events_; }
  // Delivers the pending events from a copy and clears them. A collider removed or switched
  // off by a handler gets no more enter or stay in this dispatch, nor do its partners about
  // it; a partner whose enter was held back that way gets no exit either, while partners that
  // did get their enter get their exit in the next step.
  void dispatch(const event_handler& handler);

  // --- queries -----------------------------------------------------------------------------
  // Enabled colliders touching or inside the sphere, ascending ids.
  std::vector<collider_id> overlap_sphere(glm::vec3 center, float radius,
                                          layer_mask mask = all_layers,
                                          bool include_triggers = false) const;
  // The nearest hit within max_distance; equal distances go to the lower id. A ray starting
  // inside a collider hits it at distance 0.
  std::optional<raycast_hit> raycast(glm::vec3 origin, glm::vec3 direction, float max_distance,
                                     layer_mask mask = all_layers,
                                     bool include_triggers = false) const;
  // Every collider hit, one hit each, nearest first.
  std::vector<raycast_hit> raycast_all(glm::vec3 origin, glm::vec3 direction, float max_distance,
                                       layer_mask mask = all_layers,
                                       bool include_triggers = false) const;

  // --- bodies ------------------------------------------------------------------------------
  // A body moves its collider: after integrate, read the pose back with collider().
  bool add_body(collider_id id, const body_desc& desc);
  bool remove_body(collider_id id);
  std::optional<body_state> body(collider_id id) const;
  bool set_body_velocity(collider_id id, glm::vec3 linear, glm::vec3 angular);
  bool set_kinematic(collider_id id, bool kinematic);
  // Pushes every loose body whose collider touches the sphere (center, radius) away from the
  // center: an impulse of `force` scaled by 1 - distance / radius (distance from the center to
  // the collider's nearest point). The direction is taken from a center lowered by
  // upward_modifier, which tips the push upward. Returns how many bodies were pushed.
  std::size_t add_explosion_force(float force, glm::vec3 center, float radius,
                                  float upward_modifier = 0.0f, layer_mask mask = all_layers);
  void integrate(float dt);

 private:
  struct slot {
    std::uint32_t generation = 0;
    bool used = false;
    bool removed = false;  // removal requested; the slot is freed after the next step
    bool enabled = true;
    bool trigger = false;
    bool dirty = false;  // moved or appeared since the grid was built; in dirty_
    layer layer_number = default_layer;
    exit_reason break_reason = exit_reason::none;
    std::uint32_t incarnation = 0;  // bumped whenever the collider's pairs must end
    std::uint64_t user = 0;
    shape geometry = sphere_shape{};
    pose placement;
    posed_shape world;
    aabb box;
    std::int32_t body = -1;
  };

  struct pair_state {
    collider_id a;  // lower index
    collider_id b;
    std::uint32_t inc_a = 0;
    std::uint32_t inc_b = 0;
    std::uint8_t entered = 0;  // bit 0: a got its enter, bit 1: b did
    std::uint64_t key() const { return (std::uint64_t{a.index} << 32) | b.index; }
  };

  struct body_rec {
    std::uint32_t slot_index = 0;
    body_state state;
  };

  struct event_incarnations {
    std::uint32_t self = 0;
    std::uint32_t other = 0;
  };

  slot* find(collider_id id);
  const slot* find(collider_id id) const;
  collider_id id_of(std::uint32_t index) const { return {index, slots_[index].generation}; }
  static bool visible(const slot& s) { return s.used && !s.removed && s.enabled; }
  bool passes(const slot& s, layer_mask mask, bool include_triggers) const;
  void refresh(std::uint32_t index);
  void end_pairs(slot& s, exit_reason reason);
  void rebuild_grid();
  void emit(const pair_state& p, trigger_phase phase, exit_reason reason, collider_id cause);
  void drop_body(slot& s);
  template <class F>
  void for_each_ray_candidate(glm::vec3 origin, glm::vec3 direction, float max_distance,
                              F&& test) const;
  std::optional<raycast_hit> nearest_hit(glm::vec3 origin, glm::vec3 direction,
                                         float max_distance, layer_mask mask,
                                         bool include_triggers, std::uint32_t skip) const;

  world_settings settings_;
  layer_matrix layer_rules_;
  std::vector<slot> slots_;
  std::vector<std::uint32_t> free_slots_;
  std::vector<std::uint32_t> dirty_;
  std::size_t live_count_ = 0;
  uniform_grid grid_;
  std::vector<uniform_grid::item> grid_items_;
  std::vector<pair_state> pairs_;  // sorted by key
  std::vector<pair_state> next_pairs_;
  std::vector<std::uint64_t> found_;
  struct ended_pair {
    pair_state pair;
    exit_reason reason;
    collider_id cause;
  };
  std::vector<ended_pair> ended_;
  std::vector<std::uint32_t> entered_;  // positions in next_pairs_
  std::vector<std::uint32_t> stayed_;   // positions in next_pairs_
  std::vector<std::uint32_t> pending_free_;
  std::vector<trigger_event> events_;
  std::vector<event_incarnations> event_incs_;
  std::vector<trigger_event> dispatch_copy_;
  std::vector<event_incarnations> dispatch_incs_;
  bool dispatching_ = false;
  std::vector<body_rec> bodies_;
};

}  // namespace engine

template <>
struct std::hash<engine::collider_id> {
  std::size_t operator()(const engine::collider_id& id) const noexcept {
    return std::hash<std::uint64_t>{}(id.value());
  }
};
