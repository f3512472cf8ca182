#pragma once
// Scene objects and the components that give them behaviour.
//
// An object has a name, a tag, a layer, an active flag, a parent and children, a transform and
// components. Objects are created and destroyed only through their world; destruction is
// deferred to the end of the frame, and handles to a destroyed object test as destroyed from the
// moment destroy() is called.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "engine/core/handle.hpp"
#include "engine/core/task.hpp"

namespace engine {

class world;
class object;
struct pointer_event;    // engine/core/input.hpp
struct trigger_contact;  // engine/physics/collider.hpp

using vec3 = glm::vec3;
using quat = glm::quat;

namespace detail {
// Moves on whenever any object's active flag or parent changes, anywhere: an object's cached
// active_in_hierarchy() is good while the epoch it was taken at is still the current one.
inline std::atomic<uint64_t> activity_epoch{1};

// An object's active flag and parent: every assignment moves the epoch on, so the world (which
// sets both directly) cannot leave a cached answer stale.
template <class T>
class activity_field {
public:
  activity_field(T v) : v_(v) {}
  activity_field& operator=(T v) {
    v_ = v;
    activity_epoch.fetch_add(1, std::memory_order_relaxed);
    return *this;
  }
  operator T() const { return v_; }
  T operator->() const
    requires std::is_pointer_v<T>
  {
    return v_;
  }

private:
  T v_;
};
}  // namespace detail

// dynamic_cast for components, remembered by most-derived type. Layout, input routing and
// get<T>() ask the same few questions of the same few types thousands of times a frame, and a
// failing dynamic_cast walks the whole class graph comparing type names. The answer (the
// offset from the component base to its T, or none) depends only on the most-derived type, so
// each is worked out once per thread and type.
template <class T>
T* component_cast(component* c) {
  static_assert(std::is_polymorphic_v<std::remove_cv_t<T>>, "components are polymorphic");
  if (!c) return nullptr;
  constexpr std::ptrdiff_t none = PTRDIFF_MIN;
  struct entry {
    const std::type_info* type = nullptr;
    std::ptrdiff_t offset = none;
  };
  static thread_local std::array<entry, 64> memo{};
  const std::type_info* t = &typeid(*c);
  entry& e = memo[(reinterpret_cast<std::uintptr_t>(t) >> 4) & (memo.size() - 1)];
  if (e.type != t) {
    T* r = dynamic_cast<T*>(c);
    e = {t, r ? reinterpret_cast<const char*>(r) - reinterpret_cast<const char*>(c) : none};
  }
  if (e.offset == none) return nullptr;
  return reinterpret_cast<T*>(reinterpret_cast<char*>(c) + e.offset);
}
template <class T>
const T* component_cast(const component* c) {
  return component_cast<const T>(const_cast<component*>(c));
}

class component {
public:
  virtual ~component() = default;

  object& owner() const { return *owner_; }
  world& owner_world() const;

  bool enabled() const { return enabled_; }
  // Whether on_start has run. Components that register with a system do so at their start, so
  // that the fields set right after add<T>() are the ones registered.
  bool has_started() const { return started_; }
  void set_enabled(bool on);
  // Enabled, and its object is active with all its parents (defined below object).
  bool is_active_and_enabled() const;

  // --- lifecycle, in the order they come ---
  // Once, when the component first finds itself active (at creation for an active object).
  virtual void on_create() {}
  virtual void on_enable() {}
  // Once, before the first update.
  virtual void on_start() {}
  virtual void on_fixed_update() {}
  virtual void on_update() {}
  virtual void on_late_update() {}
  virtual void on_disable() {}
  virtual void on_destroy() {}
  // The application went to the background (true) or came back (false); and it is about to
  // quit. Save what must not be lost here.
  virtual void on_application_pause(bool /*paused*/) {}
  virtual void on_application_quit() {}

  // --- trigger callbacks (delivered on the fixed step by the physics layer) ---
  virtual void on_trigger_enter(const trigger_contact&) {}
  virtual void on_trigger_stay(const trigger_contact&) {}
  virtual void on_trigger_exit(const trigger_contact&) {}
  // Whether its class overrides the trigger callback of `phase` (0 enter, 1 stay, 2 exit), so
  // that the physics layer need not call the empty ones. Worked out as it is added.
  bool hears_trigger(int phase) const { return (trigger_hooks_ >> phase) & 1u; }

  // --- pointer callbacks (delivered by the UI event system) ---
  virtual void on_pointer_down(const pointer_event&) {}
  virtual void on_pointer_up(const pointer_event&) {}
  virtual void on_pointer_click(const pointer_event&) {}
  virtual void on_begin_drag(const pointer_event&) {}
  virtual void on_drag(const pointer_event&) {}
  virtual void on_end_drag(const pointer_event&) {}

  // --- repeating calls, keyed by the member function (defined in world.hpp) ---
  template <class T> void repeat(void (T::*method)(), double first_delay, double period);
  template <class T> void invoke(void (T::*method)(), double delay);
  template <class T> void cancel_repeat(void (T::*method)());
  template <class T> bool is_repeating(void (T::*method)()) const;
  void cancel_all_repeats();

  // --- tasks (defined in world.hpp) ---
  task_handle start_task(task t, std::string name = {});
  void stop_all_tasks();

  template <class T = component> ref<T> handle() {
    return ref<T>(handles_, self_);
  }

private:
  friend class world;
  friend class object;
  object* owner_ = nullptr;
  const slot_table* handles_ = nullptr;
  slot_table::id self_{};
  bool enabled_ = true;
  bool created_ = false;
  bool started_ = false;
  bool live_ = false;  // between on_enable and on_disable
  uint8_t trigger_hooks_ = 0b111;
  // The start list's places this component held when the world found it waiting (inactive or
  // disabled) and dropped it; they go back, at the same places, when it may run again.
  std::vector<uint64_t> start_places_;
  bool start_queued_ = false;  // it has had a place in the start list at some time
};

class object {
public:
  object(world& w, std::string name);
  ~object();
  object(const object&) = delete;
  object& operator=(const object&) = delete;

  world& owner_world() const { return world_; }
  ref<object> handle() const { return ref<object>(handles_, self_); }

  std::string name;
  std::string tag;
  int layer = 0;

  bool active_self() const { return active_; }
  // Cached until some object's activity or parent changes: the world asks it of every
  // component several times a frame.
  bool active_in_hierarchy() const {
    const uint64_t now = detail::activity_epoch.load(std::memory_order_relaxed);
    if (activity_seen_ != now) {
      const bool on = active_ && (!parent_ || parent_->active_in_hierarchy());
      active_cached_ = on;
      activity_seen_ = now;
    }
    return active_cached_;
  }
  void set_active(bool on);
  bool is_destroyed() const { return destroying_; }

  // --- hierarchy ---
  object* parent() const { return parent_; }
  const std::vector<object*>& children() const { return children_; }
  // keep_world: the object stays where it is in the world; otherwise its local transform stays.
  void set_parent(object* p, bool keep_world = true);
  object* find_child(std::string_view child_name) const;  // direct children, then deeper

  // --- transform ---
  vec3 local_position{0.f};
  quat local_rotation{1.f, 0.f, 0.f, 0.f};
  vec3 local_scale{1.f};

  glm::mat4 local_matrix() const;
  glm::mat4 world_matrix() const;
  vec3 position() const;
  void set_position(const vec3& p);
  quat rotation() const;
  void set_rotation(const quat& q);
  vec3 lossy_scale() const;
  vec3 forward() const;  // local +Z in the world
  vec3 right() const;
  vec3 up() const;
  void look_at(const vec3& target, const vec3& world_up = vec3(0, 1, 0));
  void translate(const vec3& delta_world) { set_position(position() + delta_world); }
  vec3 transform_point(const vec3& local) const;
  vec3 inverse_transform_point(const vec3& world_point) const;

  // --- components ---
  template <class T, class... Args> T& add(Args&&... args);
  template <class T> T* get() const {
    for (auto& c : components_)
      if (auto* t = component_cast<T>(c.get())) return t;
    return nullptr;
  }
  template <class T> T* get_in_children(bool include_inactive = false) const;
  template <class T> void get_all_in_children(std::vector<T*>& out, bool include_inactive = false) const;
  const std::vector<std::unique_ptr<component>>& components() const { return components_; }

private:
  friend class world;
  void attach(std::unique_ptr<component> c);
  void propagate_active(bool was_active);

  world& world_;
  const slot_table* handles_;
  slot_table::id self_{};
  detail::activity_field<bool> active_{true};
  bool destroying_ = false;
  bool keep_across_scenes_ = false;
  bool freed_ = false;  // its components have had on_destroy; memory goes at the end of the frame
  size_t place_ = 0;    // in the world's list of objects
  uint64_t serial_ = 0;
  detail::activity_field<object*> parent_{nullptr};
  mutable uint64_t activity_seen_ = 0;  // the epoch active_cached_ was taken at
  mutable bool active_cached_ = false;
  std::vector<object*> children_;
  std::vector<std::unique_ptr<component>> components_;
};

inline bool component::is_active_and_enabled() const {
  return enabled_ && !owner_->is_destroyed() && owner_->active_in_hierarchy();
}

template <class T, class... Args>
T& object::add(Args&&... args) {
  static_assert(std::is_base_of_v<component, T>, "objects hold components");
  auto c = std::make_unique<T>(std::forward<Args>(args)...);
  T& ref = *c;
  attach(std::move(c));
  return ref;
}

template <class T>
T* object::get_in_children(bool include_inactive) const {
  if (!include_inactive && !active_in_hierarchy()) return nullptr;
  if (auto* t = get<T>()) return t;
  for (object* c : children_)
    if (auto* t = c->get_in_children<T>(include_inactive)) return t;
  return nullptr;
}

template <class T>
void object::get_all_in_children(std::vector<T*>& out, bool include_inactive) const {
  if (!include_inactive && !active_in_hierarchy()) return;
  for (auto& c : components_)
    if (auto* t = component_cast<T>(c.get())) out.push_back(t);
  for (object* c : children_) c->get_all_in_children<T>(out, include_inactive);
}

}  // namespace engine
