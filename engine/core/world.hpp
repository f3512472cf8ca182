#pragma once
// The world: every object of the run, the clock, the random generator, the log, the event log,
// repeating calls, tasks, scenes and the engine systems (physics, navigation, rendering, UI,
// audio) that plug into the frame. There is one per run and nothing of it is global.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/clock.hpp"
#include "engine/core/event_log.hpp"
#include "engine/core/handle.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/random.hpp"
#include "engine/core/repeat.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/task.hpp"

namespace engine {

// An engine service that takes part in the frame. The phases run in the order of the frame:
// input, fixed steps, (component updates, repeats, tasks), late, render, end of frame.
class system {
public:
  virtual ~system() = default;
  virtual void on_input() {}
  virtual void on_fixed_step() {}
  virtual void on_late_update() {}
  virtual void on_render() {}
  virtual void on_end_frame() {}
  // Before the objects of the old scene go away (a scene change or the end of the run).
  virtual void on_scene_unload() {}
};

// Where the frames' time went since measuring began: the world's own phases (the components'
// callbacks, repeats, tasks, destruction) and each system over all of its phases. Wall-clock
// seconds, summed over `frames`.
struct frame_costs {
  enum part : int { starts, fixed_update, update, repeats, tasks, late_update, end_of_frame, part_count };
  static constexpr std::array<const char*, part_count> part_names{
      "starts", "fixed update", "update", "repeats", "tasks", "late update", "end of frame"};
  struct system_cost {
    std::string name;  // the system's type, e.g. "engine::nav_system"
    double seconds = 0;
  };
  uint64_t frames = 0;
  double total = 0;  // whole frames, the clock's own work included
  std::array<double, part_count> parts{};
  std::vector<system_cost> systems;  // in frame order

  // Seconds of the system named `name`, 0 when there is none.
  double system_seconds(std::string_view name) const;
  // One line per part and system, milliseconds per frame, for a benchmark's output.
  std::string describe() const;
};

// A template: a function that builds a fresh object tree under the root it is given. Nothing is
// ever deep-copied; instantiating runs the function again.
struct prefab {
  std::string name;
  std::function<void(object& root)> build;
};

class world {
public:
  explicit world(uint64_t seed = 1);
  ~world();
  world(const world&) = delete;
  world& operator=(const world&) = delete;

  game_clock& clock() { return clock_; }
  const game_clock& clock() const { return clock_; }
  rng& random() { return rng_; }
  logger& log() { return log_; }
  event_log& events() { return events_; }
  task_scheduler& tasks() { return tasks_; }
  repeat_scheduler& repeats() { return repeats_; }
  scene_manager& scenes() { return scenes_; }

  // --- objects ---
  object& create(std::string name, object* parent = nullptr);
  object& instantiate(const prefab& p, const vec3& position, const quat& rotation, object* parent = nullptr);
  void destroy(object& o);
  void destroy(object& o, double delay_seconds);  // game time
  void keep_across_scenes(object& o);
  // Active objects only, in creation order.
  std::vector<object*> find_with_tag(std::string_view tag) const;
  object* find(std::string_view name) const;
  size_t object_count() const { return objects_.size() - empty_places_; }

  // --- systems ---
  template <class T, class... Args> T& add_system(Args&&... args) {
    auto s = std::make_unique<T>(std::forward<Args>(args)...);
    T& r = *s;
    system_index_[typeid(T)] = s.get();
    found_systems_.clear();
    systems_.push_back(std::move(s));
    system_phases_.push_back(phases_of(r));
    system_names_.push_back(type_label(typeid(T)));
    if (costs_) costs_->systems.push_back({system_names_.back(), 0});
    return r;
  }
  template <class T> T* find_system() const {
    // Components ask this every frame; hashing a type's name costs more than comparing the
    // addresses of the few types asked for so far.
    const std::type_info* type = &typeid(T);
    for (const auto& [t, found] : found_systems_)
      if (t == type) return static_cast<T*>(found);
    auto it = system_index_.find(typeid(T));
    system* found = it == system_index_.end() ? nullptr : it->second;
    found_systems_.emplace_back(type, found);
    return static_cast<T*>(found);
  }

  // --- the frame ---
  // One frame of `unscaled_dt` seconds.
  void frame(double unscaled_dt);
  // Ends the run at the end of this frame (a quit button, a script's last step).
  void request_quit() { quit_requested_ = true; }
  // Tells every live component that the application paused or resumed, or is quitting.
  void application_pause(bool paused);
  void application_quit();
  bool quit_requested() const { return quit_requested_; }

  // --- the cost split ---
  // Switched on, every frame reads the steady clock around each phase and each system's call;
  // switched off (the default) it reads nothing. Switching on starts from zero.
  void measure_costs(bool on);
  // Null while off.
  const frame_costs* costs() const { return costs_.get(); }

  // Called by the component and object layer; not for game code.
  void on_component_added(component& c);
  // A component that waited to start may run again (enabled, or its object activated).
  void requeue_start(component& c);
  // A place at the end of the start list.
  void queue_start(component& c);
  void activate_tree(object& o);
  void deactivate_tree(object& o);
  const slot_table& handles() const { return handles_; }

  // Runs `fn`, logging any exception that escapes it as an exception of `where`.
  template <class F> void guarded(const char* where, F&& fn) {
    try {
      fn();
    } catch (...) {
      log_.exception(where, std::current_exception());
    }
  }

private:
  friend class scene_manager;
  void run_starts();
  void end_of_frame();
  void destroy_now(object& o);
  void mark_destroying(object& o);
  void unload_scene_objects();
  void frame_phases(double unscaled_dt);
  // The frame's calls on systems; a system takes part in those its class overrides.
  enum system_phase : int { input_phase, fixed_step_phase, late_update_phase, render_phase, end_frame_phase };
  static uint8_t phases_of(const system& s);
  template <class F> void each_system(system_phase phase, const char* where, F&& call);
  static std::string type_label(const std::type_info& t);

  game_clock clock_;
  rng rng_;
  logger log_;
  event_log events_;
  slot_table handles_;
  repeat_scheduler repeats_;
  task_scheduler tasks_;
  scene_manager scenes_;

  component* live_component(slot_table::id id) const {
    return static_cast<component*>(handles_.get(id));
  }
  void free_destroyed();

  // The per-frame callbacks, each with the components whose class overrides it.
  enum hook : int { fixed_update_hook, update_hook, late_update_hook, hook_count };
  // Bit h set: the class overrides hook h; above them, the trigger callbacks (enter, stay,
  // exit). Worked out once per most-derived type.
  uint8_t hooks_of(const component& c);

  // Creation order; freed at the end of a frame, leaving an empty place (null) until the empty
  // places are an eighth of the list, so that a frame's few deaths do not walk every object.
  std::vector<std::unique_ptr<object>> objects_;
  std::vector<object*> freed_;  // destroyed this frame, to go from objects_
  size_t empty_places_ = 0;
  std::vector<slot_table::id> components_;         // creation order
  // Subsequences of components_, so a pass keeps the creation order.
  std::array<std::vector<slot_table::id>, hook_count> hooked_;
  std::unordered_map<std::type_index, uint8_t> hook_masks_;
  // Waiting to start, in the order they were queued (`place` grows with each queuing). A
  // component found waiting is dropped from the list and remembers its places, so the start
  // passes do not walk the components of hidden panels every frame; put back at the same
  // places, it starts where it would have had it never left.
  struct start_entry {
    uint64_t place;
    slot_table::id id;
  };
  std::vector<start_entry> to_start_;
  uint64_t next_start_place_ = 1;
  size_t start_cursor_ = 0;  // the entry a start pass is at
  bool starting_ = false;
  bool destroyed_since_free_ = false;
  size_t dead_components_ = 0;  // released since the id lists were last swept
  std::vector<object*> to_destroy_;
  struct timed_destroy {
    ref<object> target;
    double due;
  };
  std::vector<timed_destroy> timed_destroys_;
  std::vector<std::unique_ptr<system>> systems_;
  std::unordered_map<std::type_index, system*> system_index_;
  // Answers of find_system by the address of the type asked for, until a system is added.
  mutable std::vector<std::pair<const std::type_info*, system*>> found_systems_;
  std::vector<std::string> system_names_;  // parallel to systems_
  std::vector<uint8_t> system_phases_;     // parallel to systems_: bit p, it overrides phase p
  std::unique_ptr<frame_costs> costs_;
  uint64_t next_serial_ = 1;
  double fixed_accumulator_ = 0;
  bool quit_requested_ = false;
  bool in_destroy_ = false;
};

// --- component templates that need the world ---

template <class T>
void component::repeat(void (T::*method)(), double first_delay, double period) {
  T* self = dynamic_cast<T*>(this);
  assert(self && "repeat: the method belongs to another class than this component");
  world& w = owner_world();
  w.repeats().add(this, method_key::of(method), [self, method] { (self->*method)(); },
                  w.clock().time() + first_delay, period);
}

template <class T>
void component::invoke(void (T::*method)(), double delay) {
  T* self = dynamic_cast<T*>(this);
  assert(self && "invoke: the method belongs to another class than this component");
  world& w = owner_world();
  w.repeats().add(this, method_key::of(method), [self, method] { (self->*method)(); },
                  w.clock().time() + delay, 0);
}

template <class T>
void component::cancel_repeat(void (T::*method)()) {
  owner_world().repeats().cancel(this, method_key::of(method));
}

template <class T>
bool component::is_repeating(void (T::*method)()) const {
  return owner_world().repeats().active(this, method_key::of(method));
}

}  // namespace engine
