/*
 * Bridges scene objects and the navigation crowd. Enabling an agent enlists it, and its
 * parameters, stop flag and destination stay on the component, so they can be replayed whenever it
 * is placed in a crowd. The late update then steps the crowd and copies positions back to the
 * owners. An agent's id means something only to the crowd that issued it, so it is cleared when
 * that agent is dropped or the mesh is replaced.
 */
#include "engine/nav/nav_agent.hpp"

#include <glm/gtc/quaternion.hpp>
#include <limits>

namespace engine {

void nav_system::set_mesh(std::unique_ptr<nav_mesh> mesh) {
  for (const auto& e : agents_.entries())
    if (nav_agent* a = agents_.current(e)) a->id_.reset();
  // The crowd keeps a pointer to the mesh, so it has to go first.
  crowd_.reset();
  mesh_ = std::move(mesh);
  // The crowd starts with room for a few dozen and grows with the battle: a thousand units also
  // keep their wrecks on the mesh for their lifetime.
  if (mesh_) crowd_ = std::make_unique<nav_crowd>(*mesh_, nav_crowd_settings{.max_agent_radius = 1.0f});
  for (nav_agent* a : agents_.clear())
    if (a->is_active_and_enabled()) enlist(*a);
}

void nav_system::on_scene_unload() {
  agents_.clear();
  crowd_.reset();
  mesh_.reset();
}

void nav_system::enlist(nav_agent& a) {
  // Joined before the crowd check, so an agent enabled while there is no mesh is still listed when
  // set_mesh places everyone.
  agents_.join(a);
  if (!crowd_ || a.id_) return;
  a.id_ = crowd_->add_agent(a.owner().position(), a.params);
  if (!a.id_) {
    world_.log().warning("nav agent " + a.owner().name + " is not near the navigation mesh");
    return;
  }
  // Stopping comes before the destination: a stopped agent only records its goal, whereas the
  // other order would plan a path and then discard it.
  if (a.stopped_) crowd_->stop(*a.id_);
  if (a.pending_destination_) crowd_->set_destination(*a.id_, *a.pending_destination_);
}

void nav_system::drop(nav_agent& a) {
  if (crowd_ && a.id_) crowd_->remove_agent(*a.id_);
  a.id_.reset();
  agents_.leave(a);
}

void nav_system::on_late_update() {
  if (!crowd_) return;
  float dt = float(world_.clock().delta());
  if (dt <= 0) return;
  crowd_->update(dt);
  for (const auto& e : agents_.entries()) {
    nav_agent* a = agents_.current(e);
    if (!a || !a->id_) continue;
    const auto m = crowd_->motion(*a->id_);
    if (!m) continue;
    a->owner().set_position(m->position);
    if (a->update_rotation) {
      glm::vec3 v = m->velocity;
      v.y = 0;
      // The threshold is on squared speed, so below 0.01 units per second the old facing stays;
      // normalizing a zero vector would give NaN.
      if (glm::dot(v, v) > 1e-4f) a->owner().set_rotation(glm::quatLookAtLH(glm::normalize(v), glm::vec3(0, 1, 0)));
    }
  }
}

nav_crowd* nav_agent::crowd() const {
  auto* s = owner_world().find_system<nav_system>();
  // Null without an id, which is what lets callers dereference id_ once they have a crowd.
  return s && id_ ? s->crowd() : nullptr;
}

void nav_agent::on_start() { apply_params(); }

void nav_agent::on_enable() {
  if (auto* s = owner_world().find_system<nav_system>()) s->enlist(*this);
}

void nav_agent::on_disable() {
  if (auto* s = owner_world().find_system<nav_system>()) s->drop(*this);
}

void nav_agent::set_speed(float v) {
  params.speed = v;
  if (auto* c = crowd()) c->set_speed(*id_, v);
}

void nav_agent::set_radius(float r) {
  params.radius = r;
  if (auto* c = crowd()) c->set_radius(*id_, r);
}

void nav_agent::apply_params() {
  if (auto* c = crowd()) c->set_params(*id_, params);
}

void nav_agent::set_acceleration(float a) {
  params.acceleration = a;
  if (auto* c = crowd()) c->set_params(*id_, params);
}

bool nav_agent::set_destination(glm::vec3 target) {
  // Kept even when the call returns false, so a later placement can still use it.
  pending_destination_ = target;
  if (auto* c = crowd()) return c->set_destination(*id_, target);
  return false;
}

std::optional<glm::vec3> nav_agent::destination() const {
  if (auto* c = crowd()) return c->destination(*id_);
  return pending_destination_;
}

void nav_agent::set_stopped(bool stopped) {
  stopped_ = stopped;
  if (auto* c = crowd()) stopped ? c->stop(*id_) : c->resume(*id_);
}

bool nav_agent::warp(glm::vec3 position) {
  owner().set_position(position);
  auto* s = owner_world().find_system<nav_system>();
  if (!s || !s->crowd()) return false;
  if (!id_) {
    s->enlist(*this);
    return id_.has_value();
  }
  bool ok = s->crowd()->warp(*id_, position);
  // The crowd snaps the point to the mesh, so the owner takes the snapped position.
  if (ok)
    if (auto p = s->crowd()->position(*id_)) owner().set_position(*p);
  return ok;
}

glm::vec3 nav_agent::velocity() const {
  if (auto* c = crowd()) return c->velocity(*id_).value_or(glm::vec3(0.f));
  return glm::vec3(0.f);
}

float nav_agent::remaining_distance() const {
  if (auto* c = crowd())
    if (auto d = c->remaining_distance(*id_)) return *d;
  return std::numeric_limits<float>::infinity();
}

nav_path_status nav_agent::status() const {
  if (auto* c = crowd()) return c->path_status(*id_);
  return nav_path_status::none;
}

}  // namespace engine
