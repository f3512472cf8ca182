#include "engine/core/world.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace engine {

world::world(uint64_t seed)
    : rng_(seed), events_(clock_), tasks_(clock_, log_), scenes_(*this) {
  log_.subscribe([this](const log_message& m) {
    nlohmann::ordered_json f{{"level", to_string(m.type)}, {"text", m.text}};
    if (!m.stack.empty() && m.type >= log_type::error) f["stack"] = m.stack;
    events_.emit("log", f);
  });
}

world::~world() {
  for (auto& s : systems_) guarded("scene unload", [&] { s->on_scene_unload(); });
  // Every object goes, kept ones too, children before parents so that handles stay valid for
  // whatever on_destroy still looks at.
  for (auto& o : objects_)
    if (o && !o->parent_) mark_destroying(*o);
  std::vector<object*> roots;
  for (auto& o : objects_)
    if (o && !o->parent_) roots.push_back(o.get());
  for (object* r : roots) destroy_now(*r);
  free_destroyed();
  // Later systems build on earlier ones (the UI's window link on the UI and the renderer), so
  // they go first.
  system_index_.clear();
  found_systems_.clear();
  while (!systems_.empty()) systems_.pop_back();
}

void world::free_destroyed() {
  // Only a destruction makes a handle dead; most frames have none.
  if (!destroyed_since_free_) return;
  destroyed_since_free_ = false;
  // In creation order, as a sweep of the list would free them.
  std::sort(freed_.begin(), freed_.end(), [](const object* a, const object* b) { return a->place_ < b->place_; });
  for (object* o : freed_) objects_[o->place_].reset();
  empty_places_ += freed_.size();
  freed_.clear();
  if (empty_places_ * 8 >= objects_.size()) {
    std::erase(objects_, nullptr);
    for (size_t i = 0; i < objects_.size(); ++i) objects_[i]->place_ = i;
    empty_places_ = 0;
  }
  // Every walk of the id lists skips dead ids, so they are swept only once the dead are an
  // eighth of them: a battle where units die every frame does not walk them all every frame.
  if (dead_components_ * 8 < components_.size()) return;
  dead_components_ = 0;
  auto dead = [this](slot_table::id id) { return !live_component(id); };
  std::erase_if(components_, dead);
  for (auto& list : hooked_) std::erase_if(list, dead);
}

namespace {

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
#pragma GCC diagnostic ignored "-Wpedantic"
// The function a virtual call of `m` on `c` reaches (a g++ extension: a bound pointer to a
// member function converts to the plain function it resolves to).
using component_fn = void (*)(component*);
using system_fn = void (*)(system*);
component_fn resolve(const component& c, void (component::*m)()) {
  return (component_fn)(const_cast<component&>(c).*m);
}
system_fn resolve(const system& s, void (system::*m)()) { return (system_fn)(const_cast<system&>(s).*m); }
using trigger_fn = void (*)(component*, const trigger_contact&);
trigger_fn resolve(const component& c, void (component::*m)(const trigger_contact&)) {
  return (trigger_fn)(const_cast<component&>(c).*m);
}
#pragma GCC diagnostic pop
constexpr bool can_resolve = true;
#else
constexpr bool can_resolve = false;
#endif

// Bit i set: `c`'s class overrides hooks[i] of its base B.
template <class B, class M, size_t N> uint8_t overridden(const B& c, const std::array<M, N>& hooks) {
  if constexpr (can_resolve) {
    static const B plain;
    uint8_t mask = 0;
    for (size_t h = 0; h < N; ++h)
      if (resolve(c, hooks[h]) != resolve(plain, hooks[h])) mask |= uint8_t(1u << h);
    return mask;
  } else {
    // Without a way to tell, every one takes every pass, as an empty callback costs only the
    // call.
    return uint8_t((1u << N) - 1);
  }
}

}  // namespace

uint8_t world::hooks_of(const component& c) {
  auto [it, fresh] = hook_masks_.try_emplace(typeid(c), uint8_t(0));
  if (!fresh) return it->second;
  constexpr std::array<void (component::*)(), hook_count> hooks{
      &component::on_fixed_update, &component::on_update, &component::on_late_update};
  constexpr std::array<void (component::*)(const trigger_contact&), 3> triggers{
      &component::on_trigger_enter, &component::on_trigger_stay, &component::on_trigger_exit};
  const uint8_t mask = uint8_t(overridden(c, hooks) | overridden(c, triggers) << hook_count);
  it->second = mask;
  return mask;
}

void world::queue_start(component& c) {
  c.start_queued_ = true;
  to_start_.push_back({next_start_place_++, c.self_});
}

void world::requeue_start(component& c) {
  if (c.start_places_.empty()) return;
  for (uint64_t place : c.start_places_) {
    auto at = std::lower_bound(to_start_.begin(), to_start_.end(), place,
                               [](const start_entry& e, uint64_t p) { return e.place < p; });
    size_t index = size_t(at - to_start_.begin());
    to_start_.insert(at, {place, c.self_});
    // A place the running pass has gone by waits for the next pass, as it did in the list.
    if (starting_ && index <= start_cursor_) ++start_cursor_;
  }
  c.start_places_.clear();
}

object& world::create(std::string name, object* parent) {
  auto o = std::make_unique<object>(*this, std::move(name));
  object& r = *o;
  r.self_ = handles_.add(&r);
  r.serial_ = next_serial_++;
  r.place_ = objects_.size();
  objects_.push_back(std::move(o));
  if (parent) r.set_parent(parent, false);
  return r;
}

object& world::instantiate(const prefab& p, const vec3& position, const quat& rotation, object* parent) {
  object& root = create(p.name, parent);
  root.set_position(position);
  root.set_rotation(rotation);
  // Components added while building wait for the whole tree before their on_create, so that
  // on_create can find its siblings and children.
  root.active_ = false;
  bool parent_active = !parent || parent->active_in_hierarchy();
  guarded("prefab build", [&] {
    if (p.build) p.build(root);
  });
  root.active_ = true;
  if (parent_active) activate_tree(root);
  return root;
}

void world::on_component_added(component& c) {
  c.self_ = handles_.add(static_cast<component*>(&c));
  components_.push_back(c.self_);
  const uint8_t hooks = hooks_of(c);
  c.trigger_hooks_ = uint8_t(hooks >> hook_count);
  for (int h = 0; h < hook_count; ++h)
    if (hooks & (1u << h)) hooked_[size_t(h)].push_back(c.self_);
  if (c.owner().active_in_hierarchy() && !c.owner().is_destroyed() && c.enabled()) {
    c.created_ = true;
    guarded("on_create", [&] { c.on_create(); });
    if (c.owner().is_destroyed() || !c.owner().active_in_hierarchy()) return;
    c.live_ = true;
    guarded("on_enable", [&] { c.on_enable(); });
    queue_start(c);
  }
}

void world::activate_tree(object& o) {
  if (!o.active_ || o.destroying_) return;
  for (size_t i = 0; i < o.components_.size(); ++i) {
    component* c = o.components_[i].get();
    if (!c->enabled_ || c->live_) continue;
    if (!c->created_) {
      c->created_ = true;
      guarded("on_create", [&] { c->on_create(); });
    }
    if (!o.active_in_hierarchy() || o.destroying_) return;  // on_create switched it off again
    c->live_ = true;
    guarded("on_enable", [&] { c->on_enable(); });
    if (!c->started_) {
      requeue_start(*c);
      queue_start(*c);
    }
  }
  auto children = o.children_;
  for (object* ch : children) activate_tree(*ch);
}

void world::deactivate_tree(object& o) {
  for (auto& c : o.components_) {
    if (!c->live_) continue;
    c->live_ = false;
    // Tasks die with activity, as they would with the object.
    tasks_.stop_owned_by(c.get());
    guarded("on_disable", [&] { c->on_disable(); });
  }
  auto children = o.children_;
  for (object* ch : children)
    if (ch->active_) deactivate_tree(*ch);
}

void world::destroy(object& o) {
  if (o.destroying_) return;
  mark_destroying(o);
  to_destroy_.push_back(&o);
}

void world::destroy(object& o, double delay_seconds) {
  if (delay_seconds <= 0) return destroy(o);
  timed_destroys_.push_back({o.handle(), clock_.time() + delay_seconds});
}

void world::mark_destroying(object& o) {
  if (o.destroying_) return;
  std::vector<object*> tree{&o};
  for (size_t i = 0; i < tree.size(); ++i)
    for (object* ch : tree[i]->children_)
      if (!ch->destroying_) tree.push_back(ch);
  bool was_active = o.active_in_hierarchy();
  // Marked first, so that on_disable can tell a destruction from a deactivation (a trigger
  // volume reports the two differently); handles die after it, so the component still reaches
  // itself from on_disable.
  for (object* t : tree) t->destroying_ = true;
  destroyed_since_free_ = true;
  if (was_active) deactivate_tree(o);
  for (object* t : tree) {
    handles_.invalidate(t->self_);
    for (auto& c : t->components_) handles_.invalidate(c->self_);
  }
}

void world::destroy_now(object& o) {
  if (o.freed_) return;
  auto children = o.children_;
  for (object* ch : children) destroy_now(*ch);
  for (auto& c : o.components_) {
    component* cp = c.get();
    tasks_.stop_owned_by(cp);
    repeats_.cancel_all(cp);
    if (cp->created_) guarded("on_destroy", [&] { cp->on_destroy(); });
    handles_.release(cp->self_);
    ++dead_components_;
  }
  if (o.parent_) std::erase(o.parent_->children_, &o);
  o.parent_ = nullptr;
  handles_.release(o.self_);
  o.freed_ = true;
  freed_.push_back(&o);
}

void world::keep_across_scenes(object& o) {
  object* root = &o;
  while (root->parent_) root = root->parent_;
  root->keep_across_scenes_ = true;
}

std::vector<object*> world::find_with_tag(std::string_view tag) const {
  std::vector<object*> out;
  for (auto& o : objects_)
    if (o && o->tag == tag && !o->destroying_ && o->active_in_hierarchy()) out.push_back(o.get());
  return out;
}

object* world::find(std::string_view name) const {
  for (auto& o : objects_)
    if (o && o->name == name && !o->destroying_ && o->active_in_hierarchy()) return o.get();
  return nullptr;
}

void world::application_pause(bool paused) {
  events_.emit("application", {{"paused", paused}});
  auto ids = components_;
  for (auto id : ids)
    if (component* c = live_component(id); c && c->is_active_and_enabled())
      guarded("on_application_pause", [&] { c->on_application_pause(paused); });
}

void world::application_quit() {
  events_.emit("application", {{"quit", true}});
  auto ids = components_;
  for (auto id : ids)
    if (component* c = live_component(id); c && c->is_active_and_enabled())
      guarded("on_application_quit", [&] { c->on_application_quit(); });
}

void world::run_starts() {
  // Components created by a start get theirs in the same pass.
  starting_ = true;
  for (start_cursor_ = 0; start_cursor_ < to_start_.size(); ++start_cursor_) {
    component* c = live_component(to_start_[start_cursor_].id);
    if (!c || c->started_ || !c->is_active_and_enabled()) continue;
    c->started_ = true;
    guarded("on_start", [&] { c->on_start(); });
  }
  starting_ = false;
  // Ones still waiting leave the list with their places until they may run again; one that
  // may run already (enabled behind the pass) stays for the next pass.
  std::erase_if(to_start_, [this](const start_entry& e) {
    component* c = live_component(e.id);
    if (!c || c->started_) return true;
    if (c->is_active_and_enabled()) return false;
    c->start_places_.push_back(e.place);
    return true;
  });
}

namespace {

// Adds the time from construction to destruction to `slot`; with no slot it reads no clock.
class cost_timer {
public:
  explicit cost_timer(double* slot) : slot_(slot) {
    if (slot_) start_ = std::chrono::steady_clock::now();
  }
  ~cost_timer() {
    if (slot_) *slot_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  cost_timer(const cost_timer&) = delete;
  cost_timer& operator=(const cost_timer&) = delete;

private:
  double* slot_;
  std::chrono::steady_clock::time_point start_{};
};

}  // namespace

std::string world::type_label(const std::type_info& t) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(t.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(t.name());
}

void world::measure_costs(bool on) {
  if (!on) {
    costs_.reset();
    return;
  }
  costs_ = std::make_unique<frame_costs>();
  for (const auto& n : system_names_) costs_->systems.push_back({n, 0});
}

double frame_costs::system_seconds(std::string_view name) const {
  for (const auto& s : systems)
    if (s.name == name) return s.seconds;
  return 0;
}

std::string frame_costs::describe() const {
  std::string out;
  const double per = frames ? 1000.0 / double(frames) : 0;
  char line[160];
  auto add = [&](std::string_view what, double seconds) {
    std::snprintf(line, sizeof line, "  %-28.*s %9.3f ms/frame\n", int(what.size()), what.data(), seconds * per);
    out += line;
  };
  std::snprintf(line, sizeof line, "cost split over %llu frames:\n", (unsigned long long)frames);
  out += line;
  add("whole frame", total);
  for (int i = 0; i < part_count; ++i) add(part_names[size_t(i)], parts[size_t(i)]);
  for (const auto& s : systems) add(s.name, s.seconds);
  return out;
}

uint8_t world::phases_of(const system& s) {
  constexpr std::array<void (system::*)(), 5> phases{&system::on_input, &system::on_fixed_step,
                                                      &system::on_late_update, &system::on_render,
                                                      &system::on_end_frame};
  return overridden(s, phases);
}

template <class F> void world::each_system(system_phase phase, const char* where, F&& call) {
  // By index: a system may add another during its call.
  for (size_t i = 0; i < systems_.size(); ++i) {
    if (!(system_phases_[i] & (1u << phase))) continue;
    cost_timer t(costs_ ? &costs_->systems[i].seconds : nullptr);
    system& s = *systems_[i];
    guarded(where, [&] { call(s); });
  }
}

void world::frame(double unscaled_dt) {
  cost_timer whole(costs_ ? &costs_->total : nullptr);
  if (costs_) ++costs_->frames;
  frame_phases(unscaled_dt);
}

void world::frame_phases(double unscaled_dt) {
  auto slot = [this](frame_costs::part p) { return costs_ ? &costs_->parts[size_t(p)] : nullptr; };
  // Calls `fn` on every started, active and enabled component alive when the pass begins
  // whose class overrides the hook.
  auto each_component = [this](hook h, const char* where, auto&& fn) {
    const auto& list = hooked_[size_t(h)];
    size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
      component* c = live_component(list[i]);
      if (c && c->started_ && c->is_active_and_enabled()) guarded(where, [&] { fn(*c); });
    }
  };

  clock_.begin_frame(unscaled_dt);
  each_system(input_phase, "input", [](system& s) { s.on_input(); });

  {
    cost_timer t(slot(frame_costs::starts));
    run_starts();
  }
  // At most a tenth of a second of fixed steps per frame, so one slow frame cannot snowball.
  fixed_accumulator_ = std::min(fixed_accumulator_ + clock_.delta(), 0.1 + game_clock::epsilon);
  while (fixed_accumulator_ + game_clock::epsilon >= game_clock::fixed_delta) {
    fixed_accumulator_ -= game_clock::fixed_delta;
    {
      cost_timer t(slot(frame_costs::fixed_update));
      each_component(fixed_update_hook, "on_fixed_update", [](component& c) { c.on_fixed_update(); });
    }
    each_system(fixed_step_phase, "fixed step", [](system& s) { s.on_fixed_step(); });
  }

  {
    cost_timer t(slot(frame_costs::starts));
    run_starts();
  }
  {
    cost_timer t(slot(frame_costs::update));
    each_component(update_hook, "on_update", [](component& c) { c.on_update(); });
  }
  {
    cost_timer t(slot(frame_costs::repeats));
    repeats_.tick(clock_, log_);
  }
  {
    cost_timer t(slot(frame_costs::tasks));
    tasks_.tick();
  }
  {
    cost_timer t(slot(frame_costs::late_update));
    each_component(late_update_hook, "on_late_update", [](component& c) { c.on_late_update(); });
  }
  each_system(late_update_phase, "late update", [](system& s) { s.on_late_update(); });
  each_system(render_phase, "render", [](system& s) { s.on_render(); });
  cost_timer t(slot(frame_costs::end_of_frame));
  end_of_frame();
}

void world::end_of_frame() {
  for (auto& t : timed_destroys_)
    if (clock_.reached(t.due))
      if (object* o = t.target.get()) destroy(*o);
  std::erase_if(timed_destroys_, [&](const timed_destroy& t) { return !t.target || clock_.reached(t.due); });

  // on_destroy may destroy more; drain until quiet.
  while (!to_destroy_.empty()) {
    auto batch = std::move(to_destroy_);
    to_destroy_.clear();
    for (object* o : batch) destroy_now(*o);  // a child that went with its parent is skipped
  }
  free_destroyed();
  for (size_t i = 0; i < systems_.size(); ++i)
    if (system_phases_[i] & (1u << end_frame_phase)) guarded("end of frame", [&] { systems_[i]->on_end_frame(); });
  scenes_.end_of_frame();
}

void world::unload_scene_objects() {
  for (auto& s : systems_) guarded("scene unload", [&] { s->on_scene_unload(); });
  std::vector<object*> roots;
  for (auto& o : objects_)
    if (o && !o->parent_ && !o->keep_across_scenes_) roots.push_back(o.get());
  for (object* r : roots) mark_destroying(*r);
  for (object* r : roots) destroy_now(*r);
  to_destroy_.clear();
  free_destroyed();
}

}  // namespace engine
