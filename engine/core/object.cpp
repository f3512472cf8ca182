/*
 * Carries out state changes on components and scene objects and works out world transforms from
 * the parent chain. set_active() and set_parent() both compare the object's activity before and
 * after the change, and tell the world only when it differs. Transforms are stored relative to the
 * parent: getters recurse up the chain on each call, and setters convert back through the parent's
 * inverse.
 */
#include "engine/core/object.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include "engine/core/world.hpp"

namespace engine {

world& component::owner_world() const { return owner_->owner_world(); }

void component::set_enabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  world& w = owner_world();
  // Under an inactive or destroyed object only the flag changes; no callback runs here.
  if (!owner_->active_in_hierarchy() || owner_->is_destroyed()) return;
  if (on) {
    if (!created_) {
      created_ = true;
      w.guarded("on_create", [&] { on_create(); });
    }
    // Set before the callback, so an on_enable() that disables its own component still gets the
    // matching on_disable().
    live_ = true;
    w.guarded("on_enable", [&] { on_enable(); });
    w.requeue_start(*this);
    // Added to a hidden object and disabled before it was shown: it never had a place in the
    // start list, and without one it would never start.
    if (!started_ && !start_queued_) w.queue_start(*this);
  } else if (live_) {
    live_ = false;
    w.guarded("on_disable", [&] { on_disable(); });
  }
}

task_handle component::start_task(task t, std::string name) {
  world& w = owner_world();
  if (!is_active_and_enabled()) {
    // Tasks run only on live components; one started here would never be held or resumed.
    w.log().warning("task " + name + " not started: its object is inactive");
    return {};
  }
  return w.tasks().start(this, std::move(t), std::move(name));
}

void component::stop_all_tasks() { owner_world().tasks().stop_owned_by(this); }

void component::cancel_all_repeats() { owner_world().repeats().cancel_all(this); }

object::object(world& w, std::string n) : name(std::move(n)), world_(w), handles_(&w.handles()) {}

object::~object() = default;

void object::set_active(bool on) {
  if (active_ == on) return;
  // Must be read before the assignment, which moves the activity epoch and so outdates the cached
  // answer.
  bool was = active_in_hierarchy();
  active_ = on;
  propagate_active(was);
}

void object::propagate_active(bool was_active) {
  bool now = active_in_hierarchy();
  // Switching on an object beneath an inactive parent gives false before and after, so nothing is
  // activated.
  if (was_active == now || destroying_) return;
  if (now)
    world_.activate_tree(*this);
  else
    world_.deactivate_tree(*this);
}

void object::set_parent(object* p, bool keep_world) {
  if (p == parent_ || p == this) return;
  for (object* a = p; a; a = a->parent_)
    if (a == this) return;  // would make a cycle
  // Taken while the old parent still applies. Scale is not kept: a child of local scale 1 moved
  // under a parent of scale 2 becomes twice as large.
  vec3 wp = position();
  quat wr = rotation();
  bool was = active_in_hierarchy();
  if (parent_) std::erase(parent_->children_, this);
  parent_ = p;
  if (p) p->children_.push_back(this);
  if (keep_world) {
    set_position(wp);
    set_rotation(wr);
  }
  propagate_active(was);
}

object* object::find_child(std::string_view child_name) const {
  for (object* c : children_)
    if (c->name == child_name) return c;
  for (object* c : children_)
    if (object* d = c->find_child(child_name)) return d;
  return nullptr;
}

glm::mat4 object::local_matrix() const {
  glm::mat4 m = glm::translate(glm::mat4(1.f), local_position);
  m *= glm::toMat4(local_rotation);
  return glm::scale(m, local_scale);
}

glm::mat4 object::world_matrix() const {
  return parent_ ? parent_->world_matrix() * local_matrix() : local_matrix();
}

// The object's own rotation and scale do not move its origin, so the parent's matrix is enough.
vec3 object::position() const { return parent_ ? vec3(parent_->world_matrix() * glm::vec4(local_position, 1.f)) : local_position; }

void object::set_position(const vec3& p) {
  // Needs an invertible parent matrix, so no ancestor may have a zero scale on any axis.
  local_position = parent_ ? vec3(glm::inverse(parent_->world_matrix()) * glm::vec4(p, 1.f)) : p;
}

quat object::rotation() const { return parent_ ? parent_->rotation() * local_rotation : local_rotation; }

void object::set_rotation(const quat& q) {
  local_rotation = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * q) : glm::normalize(q);
}

// Multiplied axis by axis, ignoring rotation: under a parent scaled (2, 1, 1), a child turned 90
// degrees about z still reports 2 on x, though its x axis lies along the parent's unscaled y.
vec3 object::lossy_scale() const { return parent_ ? parent_->lossy_scale() * local_scale : local_scale; }

vec3 object::forward() const { return rotation() * vec3(0, 0, 1); }
vec3 object::right() const { return rotation() * vec3(1, 0, 0); }
vec3 object::up() const { return rotation() * vec3(0, 1, 0); }

void object::look_at(const vec3& target, const vec3& world_up) {
  vec3 dir = target - position();
  // Closer than about 1e-6 units there is no usable direction to normalize, so the rotation stays.
  if (glm::dot(dir, dir) < 1e-12f) return;
  dir = glm::normalize(dir);
  vec3 up = world_up;
  // Within about 0.8 degrees of parallel, the up vector no longer fixes the roll.
  if (std::abs(glm::dot(dir, glm::normalize(up))) > 0.9999f) up = vec3(0, 0, 1);
  // +Z points at the target, as forward() reads it.
  set_rotation(glm::quatLookAtLH(dir, up));
}

vec3 object::transform_point(const vec3& local) const { return vec3(world_matrix() * glm::vec4(local, 1.f)); }

vec3 object::inverse_transform_point(const vec3& wp) const {
  return vec3(glm::inverse(world_matrix()) * glm::vec4(wp, 1.f));
}

void object::attach(std::unique_ptr<component> c) {
  component& r = *c;
  // Set before the world is told, since owner_world() goes through owner_.
  r.owner_ = this;
  r.handles_ = handles_;
  components_.push_back(std::move(c));
  world_.on_component_added(r);
}

}  // namespace engine
