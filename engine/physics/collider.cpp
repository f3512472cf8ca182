/*
 * Connects scene objects to the collision world. An enabled collider registers itself with the
 * physics system, which keeps a weak entry for it and packs its handle into the user value that
 * events and queries bring back. Each fixed step pushes object poses in, integrates, copies the
 * poses of loose bodies back out, then steps the world and delivers trigger events to the
 * components beside each collider. A rigid body only adds motion to a collider that is already
 * registered.
 */
#include "engine/physics/collider.hpp"

#include <cassert>

namespace engine {

namespace {
// Index in the high half, generation in the low: index 3, generation 7 packs to
// 0x0000000300000007, and id_of splits it again.
uint64_t user_of(slot_table::id id) { return (uint64_t(id.index) << 32) | id.generation; }
slot_table::id id_of(uint64_t user) { return {uint32_t(user >> 32), uint32_t(user & 0xffffffffu)}; }

shape scaled(const shape& s, glm::vec3 k) {
  if (auto* sp = std::get_if<sphere_shape>(&s)) {
    // A sphere stays a sphere, so the largest axis wins: radius 0.5 under scale (1, 2, -3) becomes
    // 1.5.
    float m = std::max({std::abs(k.x), std::abs(k.y), std::abs(k.z)});
    return sphere_shape{sp->center * k, sp->radius * m};
  }
  if (auto* b = std::get_if<box_shape>(&s)) return box_shape{b->center * k, b->half_extents * glm::abs(k), b->rotation};
  auto c = std::get<capsule_shape>(s);
  float m = std::max(std::abs(k.x), std::abs(k.z));
  return capsule_shape{c.a * k, c.b * k, c.radius * m};
}

pose pose_of(const object& o) { return {o.position(), o.rotation()}; }
}  // namespace

void collider::on_start() { refresh(); }

void collider::on_enable() {
  system_ = owner_world().find_system<physics_system>();
  assert(system_ && "a collider needs the physics system in its world");
  if (system_) system_->attach(*this);
}

void collider::on_disable() {
  if (!system_) return;
  // Destruction is tested first because it alone removes the collider; the other two reasons leave
  // it registered but disabled, ready for attach to switch on again.
  exit_reason why = owner().is_destroyed()             ? exit_reason::destroyed
                    : !owner().active_in_hierarchy() ? exit_reason::deactivated
                                                     : exit_reason::disabled;
  system_->detach(*this, why);
}

void collider::on_destroy() {
  // Catches a collider that on_disable merely disabled; if it was already removed, its id is
  // cleared and nothing happens.
  if (system_ && id_.valid()) system_->detach(*this, exit_reason::destroyed);
}

// Sends shape, trigger flag and layer again after a change to any of them. The pose is not
// included; sync_poses carries that.
void collider::refresh() {
  if (!system_ || !id_.valid()) return;
  last_scale_ = owner().lossy_scale();
  system_->collision().set_shape(id_, scaled(geometry, last_scale_));
  system_->collision().set_trigger(id_, is_trigger);
  system_->collision().set_layer(id_, layer(owner().layer));
}

void rigid_body::on_start() {
  attached_ = owner().get<collider>();
  auto* sys = owner_world().find_system<physics_system>();
  if (!attached_ || !sys) {
    owner_world().log().warning("rigid body on " + owner().name + " has no collider to move");
    return;
  }
  sys->add_body(*attached_, desc);
}

void rigid_body::on_destroy() {}

void rigid_body::set_velocity(glm::vec3 linear, glm::vec3 angular) {
  // Stored in desc as well, so that a velocity set before on_start still reaches the world through
  // add_body.
  desc.velocity = linear;
  desc.angular_velocity = angular;
  if (auto* sys = owner_world().find_system<physics_system>(); sys && attached_)
    sys->collision().set_body_velocity(attached_->id(), linear, angular);
}

void rigid_body::set_kinematic(bool on) {
  desc.kinematic = on;
  if (auto* sys = owner_world().find_system<physics_system>(); sys && attached_)
    sys->collision().set_kinematic(attached_->id(), on);
}

std::optional<body_state> rigid_body::state() const {
  auto* sys = owner_world().find_system<physics_system>();
  if (!sys || !attached_) return std::nullopt;
  return sys->collision().body(attached_->id());
}

physics_system::physics_system(world& w, world_settings settings) : world_(w), physics_(settings) {}

layer_mask physics_system::mask(std::initializer_list<std::string_view> names) const {
  auto m = layers_.mask(names);
  assert(m && "unknown layer name");
  return m.value_or(0);
}

void physics_system::attach(collider& c) {
  // A collider that was only disabled keeps its id and its entry in attached_, so enabling it must
  // not add a second one.
  if (c.id_.valid() && physics_.contains(c.id_)) {
    physics_.set_enabled(c.id_, true);
    return;
  }
  c.last_scale_ = c.owner().lossy_scale();
  collider_desc d;
  d.geometry = scaled(c.geometry, c.last_scale_);
  d.placement = pose_of(c.owner());
  d.layer_number = layer(c.owner().layer);
  d.trigger = c.is_trigger;
  d.user = user_of(c.handle().raw());
  c.id_ = physics_.add_collider(d);
  attached_.push_back({c.handle<collider>(), c.owner().handle(), d.user, 0});
  auto& named = owners_[d.user];
  named.owner = c.owner().handle();
  // Counted because a collider registered again under the same handle shares this key; the name
  // must last until its final entry goes.
  ++named.attachments;
}

void physics_system::detach(collider& c, exit_reason reason) {
  if (!c.id_.valid()) return;
  if (reason == exit_reason::destroyed) {
    physics_.remove_collider(c.id_, reason);
    c.id_ = {};
  } else {
    physics_.set_enabled(c.id_, false, reason);
  }
}

collider* physics_system::from_user(uint64_t user) const {
  // The casts check nothing, so only values packed from a collider's handle may come in.
  return static_cast<collider*>(static_cast<component*>(world_.handles().get(id_of(user))));
}

void physics_system::add_body(collider& c, const body_desc& d) {
  if (c.id_.valid()) physics_.add_body(c.id_, d);
}

void physics_system::sync_poses() {
  // Counted up before use, so a recorded gone_at is never 0, the mark of a living entry.
  ++steps_;
  // A removed collider's exits come one step later and still name its object.
  for (auto& a : attached_)
    if (!a.self && a.gone_at == 0) a.gone_at = steps_;
  std::erase_if(attached_, [this](const attachment& a) {
    // A collider found gone in step 10 keeps its entry through step 11 and loses it in step 12.
    if (a.gone_at == 0 || a.gone_at + 1 >= steps_) return false;
    if (auto it = owners_.find(a.user); it != owners_.end() && --it->second.attachments == 0) owners_.erase(it);
    return true;
  });
  for (auto& a : attached_) {
    collider* c = a.self.get();
    if (!c || !c->id_.valid() || !c->is_active_and_enabled()) continue;
    auto body = physics_.body(c->id_);
    if (body && !body->desc.kinematic) continue;  // the world moves it, not the object
    physics_.set_pose(c->id_, pose_of(c->owner()));
    // A pose has no scale, so a changed one means rebuilding the shape.
    if (c->owner().lossy_scale() != c->last_scale_) c->refresh();
  }
}

void physics_system::on_fixed_step() {
  // The order matters: integration sees this step's object poses, and callbacks run after loose
  // bodies have moved their objects.
  sync_poses();
  physics_.integrate(float(game_clock::fixed_delta));
  // Loose bodies hand their new poses back to their objects.
  for (auto& a : attached_) {
    collider* c = a.self.get();
    if (!c || !c->id_.valid()) continue;
    auto body = physics_.body(c->id_);
    if (!body || body->desc.kinematic) continue;
    if (auto d = physics_.collider(c->id_)) {
      c->owner().set_position(d->placement.position);
      c->owner().set_rotation(d->placement.rotation);
    }
  }
  physics_.step();
  physics_.dispatch([this](const trigger_event& e) { deliver(e); });
}

void physics_system::deliver(const trigger_event& e) {
  collider* self = from_user(e.self_user);
  if (!self) return;  // that side is gone; only the living side hears about the pair
  collider* other = from_user(e.other_user);
  trigger_contact contact;
  contact.self = self;
  contact.other = other;
  // The other collider may be gone and contact.other null; owners_ can still name its object.
  if (auto it = owners_.find(e.other_user); it != owners_.end()) contact.other_object = it->second.owner;
  contact.phase = e.phase;
  contact.reason = e.reason;
  // Every component on the collider's object hears it, as a script beside the collider expects
  // (those with no callback of this phase would hear nothing).
  object& o = self->owner();
  // Takes the member's buffer to reuse its memory; a delivery nested inside a callback then finds
  // an empty member and cannot disturb this list. Handles are gathered before any call because a
  // callback may change the object's components.
  std::vector<ref<component>> listeners = std::move(listeners_);
  listeners.clear();
  for (auto& c : o.components())
    if (c->hears_trigger(int(e.phase))) listeners.push_back(c->handle());
  for (auto& h : listeners) {
    component* c = h.get();
    // An earlier listener may have destroyed or disabled this one.
    if (!c || !c->is_active_and_enabled()) continue;
    world_.guarded("trigger callback", [&] {
      switch (e.phase) {
        case trigger_phase::enter: c->on_trigger_enter(contact); break;
        case trigger_phase::stay: c->on_trigger_stay(contact); break;
        case trigger_phase::exit: c->on_trigger_exit(contact); break;
      }
    });
  }
  listeners_ = std::move(listeners);
}

std::vector<collider*> physics_system::overlap_sphere(glm::vec3 center, float radius, layer_mask m,
                                                      bool include_triggers) const {
  std::vector<collider*> out;
  for (collider_id id : physics_.overlap_sphere(center, radius, m, include_triggers))
    if (auto d = physics_.collider(id))
      if (collider* c = from_user(d->user)) out.push_back(c);
  return out;
}

std::optional<scene_hit> physics_system::raycast(glm::vec3 origin, glm::vec3 direction, float max_distance,
                                                 layer_mask m, bool include_triggers) const {
  auto h = physics_.raycast(origin, direction, max_distance, m, include_triggers);
  if (!h) return std::nullopt;
  collider* c = from_user(h->user);
  if (!c) return std::nullopt;
  return scene_hit{c, &c->owner(), h->point, h->normal, h->distance};
}

}  // namespace engine
