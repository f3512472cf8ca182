/*
 * Keeps colliders in reusable slots, reports their trigger overlaps, answers sphere and ray
 * queries and moves bodies. step() rebuilds the grid, compares the pairs overlapping now with
 * those of the last step and writes events, which dispatch() then hands to a handler. Changes
 * between steps leave the grid alone: they mark a slot dirty, and queries test the dirty list
 * besides the grid. Pairs are broken by raising a slot's incarnation, which step() and dispatch()
 * compare with the numbers stored for the pair. integrate() moves slots through the same dirty
 * list, so queries see bodies at their new places at once.
 */
#include "engine/physics/physics_world.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace engine {

namespace {

// A ray from a NaN position would otherwise "start inside" whatever it is tested against.
bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Holds the flag true for one scope, so it falls back to false even when a handler throws. A copy
// would clear the flag early from its own destructor, hence no copying.
struct dispatch_guard {
  bool& flag;
  explicit dispatch_guard(bool& f) : flag(f) { flag = true; }
  ~dispatch_guard() { flag = false; }
  dispatch_guard(const dispatch_guard&) = delete;
  dispatch_guard& operator=(const dispatch_guard&) = delete;
};

}  // namespace

physics_world::physics_world(world_settings settings)
    : settings_(settings), grid_(settings.cell_size, settings.max_cells_per_collider) {}

// An id is good only while its generation matches, so one kept from an earlier owner of the slot
// finds nothing. A removed collider counts as gone at once, although its slot stays occupied until
// the next step().
physics_world::slot* physics_world::find(collider_id id) {
  if (id.index >= slots_.size()) return nullptr;
  slot& s = slots_[id.index];
  if (!s.used || s.removed || s.generation != id.generation) return nullptr;
  return &s;
}

const physics_world::slot* physics_world::find(collider_id id) const {
  return const_cast<physics_world*>(this)->find(id);
}

bool physics_world::passes(const slot& s, layer_mask mask, bool include_triggers) const {
  return visible(s) && (mask & layer_bit(s.layer_number)) != 0 && (include_triggers || !s.trigger);
}

// Must follow every change of geometry or placement, since overlap tests, rays and the grid use
// the derived world shape and box. The flag keeps an index from being listed twice in dirty_, as
// when integrate() moves a body and then lifts it.
void physics_world::refresh(std::uint32_t index) {
  slot& s = slots_[index];
  s.world = posed_shape::from(s.geometry, s.placement);
  s.box = s.world.bounds();
  if (!s.dirty) {
    s.dirty = true;
    dirty_.push_back(index);
  }
}

// Leaves pairs_ untouched: pairs that stored the old incarnation no longer match, and the next
// step() ends them with this reason. If it runs twice before that step, the later reason is the
// one reported.
void physics_world::end_pairs(slot& s, exit_reason reason) {
  assert(reason != exit_reason::none);
  ++s.incarnation;
  s.break_reason = reason;
}

collider_id physics_world::add_collider(const collider_desc& desc) {
  assert(desc.layer_number < max_layers);
  std::uint32_t index;
  if (!free_slots_.empty()) {
    index = free_slots_.back();
    free_slots_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  slot& s = slots_[index];
  // The generation must outlive the reset, or ids of the previous owner could match again. The
  // dirty flag has to keep telling whether the index is already in dirty_.
  const std::uint32_t generation = s.generation;
  const bool dirty = s.dirty;
  s = slot{};
  s.generation = generation;
  s.dirty = dirty;
  s.used = true;
  s.enabled = desc.enabled;
  s.trigger = desc.trigger;
  s.layer_number = desc.layer_number < max_layers ? desc.layer_number : default_layer;
  s.user = desc.user;
  s.geometry = desc.geometry;
  s.placement = desc.placement;
  refresh(index);
  ++live_count_;
  return {index, generation};
}

// The slot is only marked here, because step() still reads its user value and break reason for the
// exit events. The index becomes free at the end of that step.
bool physics_world::remove_collider(collider_id id, exit_reason reason) {
  slot* s = find(id);
  if (!s) return false;
  end_pairs(*s, reason);
  drop_body(*s);
  s->removed = true;
  pending_free_.push_back(id.index);
  --live_count_;
  return true;
}

// Asking for the state it already has ends no pairs. Switching off and on again between two steps
// still raises the incarnation, so a pair that overlaps throughout gets an exit and a new enter.
// The body, if there is one, is kept while disabled.
bool physics_world::set_enabled(collider_id id, bool enabled, exit_reason reason) {
  slot* s = find(id);
  if (!s) return false;
  if (s->enabled == enabled) return true;
  if (!enabled) {
    end_pairs(*s, reason);
    s->enabled = false;
  } else {
    s->enabled = true;
    refresh(id.index);
  }
  return true;
}

bool physics_world::set_pose(collider_id id, const pose& p) {
  slot* s = find(id);
  if (!s) return false;
  // An unchanged pose keeps the slot out of dirty_, so colliders that are posed again before every
  // step without moving cost queries nothing extra.
  if (s->placement.position == p.position && s->placement.rotation == p.rotation) return true;
  s->placement = p;
  refresh(id.index);
  return true;
}

bool physics_world::set_shape(collider_id id, const shape& geometry) {
  slot* s = find(id);
  if (!s) return false;
  s->geometry = geometry;
  refresh(id.index);
  return true;
}

// Needs no refresh: passes() reads the flag from the slot, and step() copies it into the grid
// anew. A pair left without a trigger is no longer found and ends as left.
bool physics_world::set_trigger(collider_id id, bool trigger) {
  slot* s = find(id);
  if (!s) return false;
  s->trigger = trigger;
  return true;
}

// Running pairs are not broken here. If the layer rules no longer let a pair interact, the next
// step() does not find it and ends it with reason left.
bool physics_world::set_layer(collider_id id, layer l) {
  assert(l < max_layers);
  slot* s = find(id);
  if (!s || l >= max_layers) return false;
  s->layer_number = l;
  return true;
}

bool physics_world::set_user(collider_id id, std::uint64_t user) {
  slot* s = find(id);
  if (!s) return false;
  s->user = user;
  return true;
}

bool physics_world::contains(collider_id id) const { return find(id) != nullptr; }

std::optional<collider_desc> physics_world::collider(collider_id id) const {
  const slot* s = find(id);
  if (!s) return std::nullopt;
  return collider_desc{s->geometry, s->placement, s->layer_number, s->trigger, s->enabled, s->user};
}

std::optional<std::uint64_t> physics_world::user(collider_id id) const {
  const slot* s = find(id);
  if (!s) return std::nullopt;
  return s->user;
}

std::optional<aabb> physics_world::bounds(collider_id id) const {
  const slot* s = find(id);
  if (!s) return std::nullopt;
  return s->box;
}

// --- triggers --------------------------------------------------------------------------------

void physics_world::rebuild_grid() {
  // settings() is writable, so a new cell size takes effect here rather than being ignored.
  if (grid_.cell_size() != settings_.cell_size ||
      grid_.max_cells_per_item() != settings_.max_cells_per_collider) {
    grid_ = uniform_grid(settings_.cell_size, settings_.max_cells_per_collider);
  }
  grid_items_.clear();
  for (std::uint32_t k = 0; k < slots_.size(); ++k) {
    if (visible(slots_[k])) grid_items_.push_back({slots_[k].box, k, slots_[k].trigger});
  }
  grid_.build(grid_items_);
  // The grid now holds the current box of each visible slot, so no slot needs the separate test
  // any more.
  for (std::uint32_t k : dirty_) slots_[k].dirty = false;
  dirty_.clear();
}

// Writes one event per side, each naming itself as self. Bit 1 of entered stands for a and bit 2
// for b, and an exit goes only to sides whose bit is set: 3 tells both, 2 tells b alone.
// event_incs_ runs parallel to events_, so the two must grow together.
void physics_world::emit(const pair_state& p, trigger_phase phase, exit_reason reason,
                         collider_id cause) {
  const slot& a = slots_[p.a.index];
  const slot& b = slots_[p.b.index];
  const bool to_a = phase != trigger_phase::exit || (p.entered & 1u) != 0;
  const bool to_b = phase != trigger_phase::exit || (p.entered & 2u) != 0;
  if (to_a) {
    events_.push_back({phase, reason, p.a, p.b, a.user, b.user, cause});
    event_incs_.push_back({p.inc_a, p.inc_b});
  }
  if (to_b) {
    events_.push_back({phase, reason, p.b, p.a, b.user, a.user, cause});
    event_incs_.push_back({p.inc_b, p.inc_a});
  }
}

// Merges last step's pairs with the pairs found now, both sorted by key, into ended, entered and
// stayed ones. The returned span views events_, which dispatch() swaps away and the next step()
// overwrites, so read it before either.
std::span<const trigger_event> physics_world::step() {
  assert(!dispatching_ && "step() from inside dispatch");
  rebuild_grid();

  found_.clear();
  grid_.for_each_overlapping_pair([&](std::uint32_t i, std::uint32_t j) {
    const slot& a = slots_[i];
    const slot& b = slots_[j];
    if (!a.trigger && !b.trigger) return;
    if (!layer_rules_.interacts(a.layer_number, b.layer_number)) return;
    if (!overlaps(a.world, b.world)) return;
    // The lower slot index goes into the high half, so slots 7 and 2 give the key (2 << 32) | 7
    // whichever way round the grid reports them.
    found_.push_back(i < j ? (std::uint64_t{i} << 32) | j : (std::uint64_t{j} << 32) | i);
  });
  std::sort(found_.begin(), found_.end());

  next_pairs_.clear();
  ended_.clear();
  entered_.clear();
  stayed_.clear();
  // Tells whether either side was removed or had its pairs ended since the pair began. It writes
  // reason and cause only when returning true, and side a is asked first, so a supplies both when
  // both sides broke.
  const auto broken = [&](const pair_state& p, exit_reason& reason, collider_id& cause) {
    const slot& a = slots_[p.a.index];
    const slot& b = slots_[p.b.index];
    if (a.removed || a.incarnation != p.inc_a) {
      reason = a.break_reason;
      cause = p.a;
      return true;
    }
    if (b.removed || b.incarnation != p.inc_b) {
      reason = b.break_reason;
      cause = p.b;
      return true;
    }
    return false;
  };
  // The final 3 sets both entered bits, on the expectation that both sides will hear the enter.
  // dispatch() clears a bit when it has to drop that side's event.
  const auto start_pair = [&](std::uint64_t key) {
    const auto lo = static_cast<std::uint32_t>(key >> 32);
    const auto hi = static_cast<std::uint32_t>(key & 0xffffffffu);
    entered_.push_back(static_cast<std::uint32_t>(next_pairs_.size()));
    next_pairs_.push_back({id_of(lo), id_of(hi), slots_[lo].incarnation, slots_[hi].incarnation, 3});
  };
  std::size_t i = 0;
  std::size_t j = 0;
  // With old keys 5 and 8 and found keys 8 and 9, pair 5 ends, 8 stays and 9 starts. Keys are
  // taken in rising order, so next_pairs_ comes out sorted, which the next merge and the binary
  // search in dispatch() rely on.
  while (i < pairs_.size() || j < found_.size()) {
    if (j == found_.size() || (i < pairs_.size() && pairs_[i].key() < found_[j])) {
      const pair_state& p = pairs_[i++];
      exit_reason reason = exit_reason::left;
      collider_id cause;
      // The result can be ignored: when neither side broke, reason keeps its value left and cause
      // stays default.
      broken(p, reason, cause);
      ended_.push_back({p, reason, cause});
    } else if (i == pairs_.size() || found_[j] < pairs_[i].key()) {
      start_pair(found_[j++]);
    } else {
      const pair_state& p = pairs_[i++];
      const std::uint64_t key = found_[j++];
      exit_reason reason;
      collider_id cause;
      // The shapes overlap, but one side was switched off and on or its pairs were otherwise ended
      // in between. The old pair gets its exit and a new one starts with the current incarnations.
      if (broken(p, reason, cause)) {
        ended_.push_back({p, reason, cause});
        start_pair(key);
      } else {
        stayed_.push_back(static_cast<std::uint32_t>(next_pairs_.size()));
        next_pairs_.push_back(p);
      }
    }
  }

  events_.clear();
  event_incs_.clear();
  // Exits come first, so a restarted pair hears its end before its new beginning. They also have
  // to be written before the slots are freed below, since emit() reads the user values there.
  for (const ended_pair& e : ended_) emit(e.pair, trigger_phase::exit, e.reason, e.cause);
  for (std::uint32_t k : entered_) emit(next_pairs_[k], trigger_phase::enter, exit_reason::none, {});
  for (std::uint32_t k : stayed_) emit(next_pairs_[k], trigger_phase::stay, exit_reason::none, {});
  pairs_.swap(next_pairs_);

  // Only now, with every exit written, can removed slots be handed out again.
  for (std::uint32_t k : pending_free_) {
    slot& s = slots_[k];
    s.used = false;
    s.removed = false;
    // From here on ids given out for the old collider fail in find().
    ++s.generation;
    s.geometry = sphere_shape{};
    free_slots_.push_back(k);
  }
  pending_free_.clear();
  return events_;
}

// Events are consumed: a second call without a step() between delivers nothing. Handlers may
// remove or disable colliders, so each enter and stay is checked again just before delivery.
void physics_world::dispatch(const event_handler& handler) {
  assert(!dispatching_ && "dispatch() from inside dispatch");
  if (dispatching_) return;
  dispatch_copy_.swap(events_);
  dispatch_incs_.swap(event_incs_);
  // The swapped-in buffers are normally empty already; they hold leftovers only if a handler threw
  // during an earlier dispatch.
  events_.clear();
  event_incs_.clear();
  const dispatch_guard guard(dispatching_);
  const auto current = [&](collider_id id, std::uint32_t inc) {
    const slot* s = find(id);
    return s && s->enabled && s->incarnation == inc;
  };
  for (std::size_t k = 0; k < dispatch_copy_.size(); ++k) {
    const trigger_event& ev = dispatch_copy_[k];
    const event_incarnations& inc = dispatch_incs_[k];
    // Exits pass unchecked, because a side that heard the enter must hear the end even if a
    // collider is gone. Enter and stay are dropped once an earlier handler has removed, disabled
    // or restarted either collider.
    if (ev.phase != trigger_phase::exit && (!current(ev.self, inc.self) || !current(ev.other, inc.other))) {
      if (ev.phase == trigger_phase::enter) {
        // This side never heard of the pair, so it must not hear of its end either.
        const collider_id lo = std::min(ev.self, ev.other);
        const collider_id hi = std::max(ev.self, ev.other);
        const std::uint64_t key = (std::uint64_t{lo.index} << 32) | hi.index;
        auto it = std::lower_bound(pairs_.begin(), pairs_.end(), key,
                                   [](const pair_state& p, std::uint64_t k) { return p.key() < k; });
        // Dropping the enter for side a turns entered from 3 into 2, so the later exit is written
        // for b alone. A dropped stay changes no bits, since that side did hear its enter.
        if (it != pairs_.end() && it->key() == key) it->entered &= ev.self == it->a ? ~1u : ~2u;
      }
      continue;
    }
    handler(ev);
  }
  dispatch_copy_.clear();
  dispatch_incs_.clear();
}

// --- queries ---------------------------------------------------------------------------------

std::vector<collider_id> physics_world::overlap_sphere(glm::vec3 center, float radius,
                                                       layer_mask mask,
                                                       bool include_triggers) const {
  std::vector<collider_id> out;
  // Written as a negation so that NaN is refused along with negative radii. Radius 0 is allowed.
  if (!(radius >= 0.0f)) return out;
  const posed_shape probe = posed_shape::from(sphere_shape{center, radius});
  const aabb box = probe.bounds();
  const auto test = [&](std::uint32_t k) {
    const slot& s = slots_[k];
    if (!passes(s, mask, include_triggers) || !s.box.overlaps(box)) return;
    if (overlaps(probe, s.world)) out.push_back(id_of(k));
  };
  // For a dirty slot the grid still knows the box of the last step, so it is skipped here and
  // tested from dirty_ below. Sorting by id then makes the result independent of the visiting
  // order.
  grid_.for_each_in_box(box, [&](std::uint32_t k) {
    if (!slots_[k].dirty) test(k);
  });
  for (std::uint32_t k : dirty_) test(k);
  std::sort(out.begin(), out.end());
  return out;
}

// test returns the distance still worth searching. Dirty slots go first, so a hit at 12 on a ray
// of 100 already cuts the grid walk to 12.
template <class F>
void physics_world::for_each_ray_candidate(glm::vec3 origin, glm::vec3 direction,
                                           float max_distance, F&& test) const {
  float limit = max_distance;
  for (std::uint32_t k : dirty_) limit = test(k);
  grid_.for_each_along_ray(origin, direction, limit, [&](std::uint32_t k) {
    if (!slots_[k].dirty) limit = test(k);
    return limit;
  });
}

// The direction is normalized, so max_distance and the hit distance are in world units whatever
// its length. skip is a slot index to leave out, which integrate() uses for the body's own
// collider.
std::optional<raycast_hit> physics_world::nearest_hit(glm::vec3 origin, glm::vec3 direction,
                                                      float max_distance, layer_mask mask,
                                                      bool include_triggers,
                                                      std::uint32_t skip) const {
  const float len = glm::length(direction);
  if (!(len > 0.0f) || !(max_distance >= 0.0f) || !finite(origin) || !finite(direction)) {
    return std::nullopt;
  }
  const glm::vec3 dir = direction / len;
  std::optional<raycast_hit> best;
  for_each_ray_candidate(origin, dir, max_distance, [&](std::uint32_t k) {
    const slot& s = slots_[k];
    const float limit = best ? best->distance : max_distance;
    if (k == skip || !passes(s, mask, include_triggers)) return limit;
    auto h = intersect_ray(s.world, origin, dir, limit);
    if (!h) return limit;
    const collider_id id = id_of(k);
    // At equal distance the lower id wins, so the answer does not depend on the order in which
    // candidates come.
    if (!best || h->distance < best->distance || (h->distance == best->distance && id < best->collider)) {
      best = raycast_hit{id, s.user, h->point, h->normal, h->distance};
    }
    return best->distance;
  });
  return best;
}

std::optional<raycast_hit> physics_world::raycast(glm::vec3 origin, glm::vec3 direction,
                                                  float max_distance, layer_mask mask,
                                                  bool include_triggers) const {
  // The largest index matches no slot in use, so nothing is skipped.
  return nearest_hit(origin, direction, max_distance, mask, include_triggers, ~std::uint32_t{0});
}

std::vector<raycast_hit> physics_world::raycast_all(glm::vec3 origin, glm::vec3 direction,
                                                    float max_distance, layer_mask mask,
                                                    bool include_triggers) const {
  std::vector<raycast_hit> hits;
  const float len = glm::length(direction);
  if (!(len > 0.0f) || !(max_distance >= 0.0f) || !finite(origin) || !finite(direction)) {
    return hits;
  }
  const glm::vec3 dir = direction / len;
  for_each_ray_candidate(origin, dir, max_distance, [&](std::uint32_t k) {
    const slot& s = slots_[k];
    if (passes(s, mask, include_triggers)) {
      if (auto h = intersect_ray(s.world, origin, dir, max_distance)) {
        hits.push_back({id_of(k), s.user, h->point, h->normal, h->distance});
      }
    }
    // The limit never shrinks, because hits behind the nearest one are wanted too.
    return max_distance;
  });
  const auto by_id = [](const raycast_hit& a, const raycast_hit& b) { return a.collider < b.collider; };
  // unique() drops only neighbours, so hits of the same collider are first brought together by id.
  // The stable sort by distance then leaves equal distances in id order.
  std::sort(hits.begin(), hits.end(), by_id);
  hits.erase(std::unique(hits.begin(), hits.end(),
                         [](const raycast_hit& a, const raycast_hit& b) { return a.collider == b.collider; }),
             hits.end());
  std::stable_sort(hits.begin(), hits.end(),
                   [](const raycast_hit& a, const raycast_hit& b) { return a.distance < b.distance; });
  return hits;
}

// --- bodies ----------------------------------------------------------------------------------

void physics_world::drop_body(slot& s) {
  if (s.body < 0) return;
  const auto at = static_cast<std::size_t>(s.body);
  // The last record fills the gap, and its slot must learn the new place: dropping 1 of 0..3 moves
  // record 3 to 1. Body order is therefore not kept.
  if (at + 1 != bodies_.size()) {
    bodies_[at] = bodies_.back();
    slots_[bodies_[at].slot_index].body = static_cast<std::int32_t>(at);
  }
  bodies_.pop_back();
  s.body = -1;
}

bool physics_world::add_body(collider_id id, const body_desc& desc) {
  assert(desc.mass > 0.0f);
  slot* s = find(id);
  if (!s || !(desc.mass > 0.0f)) return false;
  // A second call replaces the body in place, restarting its velocities and clearing grounded.
  if (s->body >= 0) {
    bodies_[static_cast<std::size_t>(s->body)].state = body_state{desc, false};
    return true;
  }
  s->body = static_cast<std::int32_t>(bodies_.size());
  bodies_.push_back({id.index, body_state{desc, false}});
  return true;
}

bool physics_world::remove_body(collider_id id) {
  slot* s = find(id);
  if (!s || s->body < 0) return false;
  drop_body(*s);
  return true;
}

// The desc in the state is live: integrate() updates its velocities, so this returns current
// values, not those first given.
std::optional<body_state> physics_world::body(collider_id id) const {
  const slot* s = find(id);
  if (!s || s->body < 0) return std::nullopt;
  return bodies_[static_cast<std::size_t>(s->body)].state;
}

bool physics_world::set_body_velocity(collider_id id, glm::vec3 linear, glm::vec3 angular) {
  slot* s = find(id);
  if (!s || s->body < 0) return false;
  body_desc& d = bodies_[static_cast<std::size_t>(s->body)].state.desc;
  d.velocity = linear;
  d.angular_velocity = angular;
  return true;
}

// The stored velocity is kept while kinematic, and integrate() goes on from it once the flag is
// cleared.
bool physics_world::set_kinematic(collider_id id, bool kinematic) {
  slot* s = find(id);
  if (!s || s->body < 0) return false;
  bodies_[static_cast<std::size_t>(s->body)].state.desc.kinematic = kinematic;
  return true;
}

std::size_t physics_world::add_explosion_force(float force, glm::vec3 center, float radius,
                                               float upward_modifier, layer_mask mask) {
  if (!(radius >= 0.0f)) return 0;
  // Lowering the center the push comes from makes bodies level with the blast fly up too.
  const glm::vec3 push_from = center - glm::vec3(0.0f, upward_modifier, 0.0f);
  std::size_t pushed = 0;
  for (body_rec& b : bodies_) {
    const slot& s = slots_[b.slot_index];
    body_desc& d = b.state.desc;
    if (d.kinematic || !visible(s) || (mask & layer_bit(s.layer_number)) == 0) continue;
    const float dist_sq = distance_sq(s.world, center);
    if (dist_sq > radius * radius) continue;
    // Force acts as a single push without a time step. At distance 1 of radius 4 the falloff is
    // 0.75, so force 10 on mass 2 adds 3.75 to the speed. Radius 0 takes the full force, avoiding
    // a division by zero.
    const float falloff = radius > 0.0f ? 1.0f - std::sqrt(dist_sq) / radius : 1.0f;
    glm::vec3 dir = s.placement.position - push_from;
    const float len = glm::length(dir);
    // A body right at the push point has no direction of its own and goes straight up.
    dir = len > 1e-6f ? dir / len : glm::vec3(0.0f, 1.0f, 0.0f);
    d.velocity += dir * (force * falloff / d.mass);
    ++pushed;
  }
  return pushed;
}

// Bodies are moved one after another, and each refresh() shows at once in the ground probes of
// those that follow. Velocity is updated before position, so this step's gravity already counts in
// the move.
void physics_world::integrate(float dt) {
  if (!(dt > 0.0f)) return;
  const float g = glm::length(settings_.gravity);
  for (body_rec& b : bodies_) {
    slot& s = slots_[b.slot_index];
    body_desc& d = b.state.desc;
    // Cleared before the skip, so kinematic and invisible bodies report not grounded.
    b.state.grounded = false;
    if (d.kinematic || !visible(s)) continue;
    if (d.use_gravity) d.velocity += settings_.gravity * dt;
    // Damping 2 with dt 0.1 keeps 0.8 of the speed. The clamp stops a large product from reversing
    // the motion.
    d.velocity *= std::max(0.0f, 1.0f - d.linear_damping * dt);
    d.angular_velocity *= std::max(0.0f, 1.0f - d.angular_damping * dt);

    const glm::vec3 previous = s.placement.position;
    pose next = s.placement;
    next.position += d.velocity * dt;
    const glm::quat spin(0.0f, d.angular_velocity.x, d.angular_velocity.y, d.angular_velocity.z);
    // Adds half of dt times spin times rotation, the first-order change of a quaternion under a
    // world-space angular velocity. The sum drifts off unit length, hence the normalize.
    next.rotation = glm::normalize(next.rotation + (0.5f * dt) * (spin * next.rotation));
    s.placement = next;
    refresh(b.slot_index);

    // Ground contact: the highest support under the body, from the plane and from solid
    // colliders on the ground layers. The probe starts from the higher of the old and new
    // centers so a fast fall cannot step through a thin floor.
    const float bottom = s.box.min.y;
    // With no support found this stays below any finite bottom, and the body counts as airborne.
    float support = -std::numeric_limits<float>::infinity();
    if (settings_.ground_height) support = *settings_.ground_height;
    if (settings_.ground_mask != 0) {
      const glm::vec3 from{next.position.x, std::max(previous.y, next.position.y), next.position.z};
      // Looks no deeper than the body's bottom. Falling from center 5 to 3 with the bottom at 2.5,
      // the ray starts at 5 and reaches 2.5 down, so a floor at 4 is found and lifts the body by
      // 1.5.
      const float reach = from.y - bottom;
      if (reach >= 0.0f) {
        if (auto hit = nearest_hit(from, {0.0f, -1.0f, 0.0f}, reach, settings_.ground_mask, false,
                                   b.slot_index)) {
          support = std::max(support, hit->point.y);
        }
      }
    }
    if (bottom > support) continue;
    b.state.grounded = true;
    s.placement.position.y += support - bottom;
    refresh(b.slot_index);
    // Only a falling body bounces, so one already moving up keeps its speed. With restitution 0.4,
    // a fall at 5 returns at 2, while one at 1 would return at 0.4 and is stopped.
    if (d.velocity.y < 0.0f) {
      d.velocity.y = -d.velocity.y * d.restitution;
      // A bounce too small to see would keep the body jittering on the ground.
      if (d.velocity.y < 0.5f) d.velocity.y = 0.0f;
    }
    const glm::vec2 slide{d.velocity.x, d.velocity.z};
    const float speed = glm::length(slide);
    if (speed > 0.0f) {
      // Friction takes friction * g * dt off the sliding speed and stops at zero: speed 2,
      // friction 0.5, g 10 and dt 0.02 lose 0.1, so 0.95 is kept. Scaling x and z alike preserves
      // the direction.
      const float kept = std::max(0.0f, speed - d.friction * g * dt) / speed;
      d.velocity.x *= kept;
      d.velocity.z *= kept;
    }
    // Rolling and spinning die out on the ground at a rate set by the same friction.
    d.angular_velocity *= std::max(0.0f, 1.0f - 4.0f * d.friction * dt);
  }
}

}  // namespace engine
