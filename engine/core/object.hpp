#pragma once
// Scene objects and the components that give them behaviour.
//
// An object has a name, a tag, a layer, an active flag, a parent and children, a transform and
// components. Objects are created and destroyed only through their world; destruction is
// deferred to the end of the frame, and handles to a destroyed object test as destroyed from the
// moment destroy() is called.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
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
  // Enabled, and its object is active with all its parents.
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
  bool active_in_hierarchy() const;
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
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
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
  bool active_ = true;
  bool destroying_ = false;
  bool keep_across_scenes_ = false;
  bool freed_ = false;  // its components have had on_destroy; memory goes at the end of the frame
  uint64_t serial_ = 0;
  object* parent_ = nullptr;
  std::vector<object*> children_;
  std::vector<std::unique_ptr<component>> components_;
};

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
    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  for (object* c : children_) c->get_all_in_children<T>(out, include_inactive);
}

}  // namespace engine
