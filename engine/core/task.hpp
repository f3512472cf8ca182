#pragma once
// Resumable tasks as C++20 coroutines, owned by the component that started them.
//
//   task chk_remain_enemy() { while (true) { ...; co_await seconds(2); } }
//   start_task(chk_remain_enemy());
//
// Starting a task runs its body at once, inside the call that starts it, up to its first wait.
// A suspended task resumes from the scheduler once per frame at most, and never in the frame in
// which it suspended. Game-time waits hold while the time scale is 0. Destroying the owner
// destroys its suspended tasks; an exception escaping a task is logged and ends only that task.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/handle.hpp"

namespace engine {

class task_scheduler;
class game_clock;
class logger;

// Something outside the scheduler that a task can wait for (a web request, a scene load).
struct wait_source {
  virtual ~wait_source() = default;
  virtual bool ready() const = 0;
};

struct task_wait {
  enum class kind { none, game_time, real_time, next_frame, predicate, source, child };
  kind what = kind::none;
  double due = 0;
  uint64_t child = 0;
  uint64_t set_on_frame = 0;
  std::function<bool()> predicate;
  std::shared_ptr<const wait_source> source;
};

class task {
public:
  struct promise_type {
    task get_return_object() { return task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    task_scheduler* scheduler = nullptr;
    uint64_t id = 0;
    task_wait wait;
    std::exception_ptr error;
  };
  using handle_type = std::coroutine_handle<promise_type>;

  task(task&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  task& operator=(task&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = o.h_;
      o.h_ = nullptr;
    }
    return *this;
  }
  task(const task&) = delete;
  ~task() {
    if (h_) h_.destroy();
  }

  handle_type release() {
    auto h = h_;
    h_ = nullptr;
    return h;
  }

  // `co_await other()` inside a task runs `other` as a child owned by the same component; the
  // parent resumes as soon as the child ends.
  struct child_awaiter;
  child_awaiter operator co_await() &&;

private:
  explicit task(handle_type h) : h_(h) {}
  handle_type h_;
};

struct task::child_awaiter {
  task child;
  bool await_ready() const noexcept { return false; }
  bool await_suspend(handle_type parent);
  void await_resume() const noexcept {}
};
inline task::child_awaiter task::operator co_await() && { return child_awaiter{std::move(*this)}; }

// What start_task returns: a way to ask about a task and to stop it, never to reach its frame.
class task_handle {
public:
  task_handle() = default;
  task_handle(task_scheduler* s, uint64_t id) : sched_(s), id_(id) {}
  bool running() const;
  void stop();
  uint64_t id() const { return id_; }

private:
  task_scheduler* sched_ = nullptr;
  uint64_t id_ = 0;
};

struct seconds {
  double duration;
  bool await_ready() const noexcept { return false; }
  void await_suspend(task::handle_type h) const;
  void await_resume() const noexcept {}
};

struct realtime {
  double duration;
  bool await_ready() const noexcept { return false; }
  void await_suspend(task::handle_type h) const;
  void await_resume() const noexcept {}
};

struct next_frame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(task::handle_type h) const;
  void await_resume() const noexcept {}
};

// The two awaiters below own something (a function, a shared source). They have constructors
// of their own, and hand what they own to the waiting task at suspension: g++ 12 destroys an
// aggregate awaiter built inside a co_await twice when a suspended task is destroyed, which
// would release what it owns twice. Awaiters of our own follow the same two rules. The same
// compiler fault hits any owning temporary built inside the co_await expression itself (a
// capturing lambda, a shared_ptr made on the spot): name it first.
//   auto done = [s] { return s->ready; };
//   co_await until{done};
struct until {
  template <class F>
  explicit until(F&& f) : condition(std::forward<F>(f)) {}
  std::function<bool()> condition;
  bool await_ready() const { return condition(); }
  void await_suspend(task::handle_type h);
  void await_resume() const noexcept {}
};

// The hook for outside work: the task resumes once `source->ready()` is true.
struct wait_for {
  explicit wait_for(std::shared_ptr<const wait_source> s) : source(std::move(s)) {}
  std::shared_ptr<const wait_source> source;
  bool await_ready() const { return source && source->ready(); }
  void await_suspend(task::handle_type h);
  void await_resume() const noexcept {}
};

class task_scheduler {
public:
  task_scheduler(const game_clock& clock, logger& log) : clock_(clock), log_(log) {}
  ~task_scheduler();
  task_scheduler(const task_scheduler&) = delete;
  task_scheduler& operator=(const task_scheduler&) = delete;

  // `owner` may be null for tasks that belong to nobody (tests, tools).
  task_handle start(const component* owner, task t, std::string name = {});
  void tick();

  bool running(uint64_t id) const { return entries_.count(id) != 0; }
  void stop(uint64_t id);
  void stop_owned_by(const component* owner);
  size_t count() const { return entries_.size(); }
  size_t count_owned_by(const component* owner) const {
    auto it = by_owner_.find(owner);
    return it == by_owner_.end() ? 0 : it->second.size();
  }

  const game_clock& clock() const { return clock_; }

private:
  friend struct task::child_awaiter;
  struct entry {
    const component* owner;
    task::handle_type h;
    std::string name;
    uint64_t parent = 0;
    // Its children still running, ascending ids.
    std::vector<uint64_t> children;
    bool resuming = false;
    bool stop_requested = false;
  };
  // Runs one step of a task; finishes it when it ended or was stopped meanwhile.
  void resume(uint64_t id);
  uint64_t add(const component* owner, task::handle_type h, std::string name, uint64_t parent);
  void finish(uint64_t id);
  bool ready(const task_wait& w) const;
  static void drop(std::vector<uint64_t>& ids, uint64_t id);

  const game_clock& clock_;
  logger& log_;
  std::unordered_map<uint64_t, entry> entries_;
  // Every id started, ascending (ids only grow), so every run resumes in the same order; ids
  // of ended tasks are dropped at the next tick.
  std::vector<uint64_t> order_;
  // Each owner's tasks, ascending ids, so that an object deactivated or destroyed stops its own
  // without walking everyone's.
  std::unordered_map<const component*, std::vector<uint64_t>> by_owner_;
  uint64_t next_id_ = 1;
};

}  // namespace engine
