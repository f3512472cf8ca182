/*
 * Runs coroutines one step at a time. The scheduler takes over a coroutine's frame in add(), and
 * resume() runs it to its next co_await, where an await_suspend stores in the promise what it
 * waits for. tick() tests those waits and resumes the tasks whose wait is over. finish() removes a
 * task, stops its children, destroys its frame and wakes a parent waiting for it. Ids ascend and
 * outlive their tasks, so they are looked up again after a step has run.
 */
#include "engine/core/task.hpp"

#include <algorithm>
#include <cassert>
#include <utility>
#include <vector>

#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"

namespace engine {

namespace {
// Stamps the wait with the current frame. ready() refuses a wait in the frame that set it, so even
// a due time already reached holds until a later frame.
void set_wait(task::handle_type h, task_wait w) {
  auto& p = h.promise();
  assert(p.scheduler && "a task waited before it was started");
  w.set_on_frame = p.scheduler->clock().frame();
  p.wait = std::move(w);
}
}  // namespace

// The due time is fixed here, in game time: suspended at 10.0 for 1.5, the task is due at 11.5.
void seconds::await_suspend(task::handle_type h) const {
  set_wait(h, {.what = task_wait::kind::game_time, .due = h.promise().scheduler->clock().time() + duration});
}
void realtime::await_suspend(task::handle_type h) const {
  set_wait(h, {.what = task_wait::kind::real_time,
               .due = h.promise().scheduler->clock().unscaled_time() + duration});
}
void next_frame::await_suspend(task::handle_type h) const { set_wait(h, {.what = task_wait::kind::next_frame}); }
void until::await_suspend(task::handle_type h) {
  set_wait(h, {.what = task_wait::kind::predicate, .predicate = std::move(condition)});
  condition = nullptr;
}
void wait_for::await_suspend(task::handle_type h) {
  set_wait(h, {.what = task_wait::kind::source, .source = std::move(source)});
  source.reset();
}

// Starts the child under the parent's owner, so stop_owned_by() reaches both. The parent's wait is
// set before the child's first step. If the child ends within that step, finish() leaves the
// parent alone because it is still marked resuming, and the false returned here lets it carry on.
bool task::child_awaiter::await_suspend(handle_type parent) {
  auto& pp = parent.promise();
  task_scheduler* s = pp.scheduler;
  auto it = s->entries_.find(pp.id);
  const component* owner = it != s->entries_.end() ? it->second.owner : nullptr;
  uint64_t id = s->add(owner, child.release(), {}, pp.id);
  pp.wait = {.what = task_wait::kind::child, .child = id, .set_on_frame = s->clock().frame()};
  s->resume(id);
  // Resume the parent at once when the child ended within its first step.
  return s->running(id);
}

bool task_handle::running() const { return sched_ && sched_->running(id_); }
void task_handle::stop() {
  if (sched_) sched_->stop(id_);
}

// Frames are destroyed directly, without finish(), so no parent is resumed during teardown. order_
// may still hold ids of ended tasks, hence the lookup.
task_scheduler::~task_scheduler() {
  for (uint64_t id : order_)
    if (auto it = entries_.find(id); it != entries_.end()) it->second.h.destroy();
}

// Appending growing ids keeps these lists sorted, which drop() relies on. A parent of 0 means
// none.
uint64_t task_scheduler::add(const component* owner, task::handle_type h, std::string name, uint64_t parent) {
  uint64_t id = next_id_++;
  h.promise().scheduler = this;
  h.promise().id = id;
  entries_.emplace(id, entry{owner, h, std::move(name), parent});
  order_.push_back(id);
  by_owner_[owner].push_back(id);
  if (parent)
    if (auto p = entries_.find(parent); p != entries_.end()) p->second.children.push_back(id);
  return id;
}

// The first step runs before this returns, so the task may already have ended when the caller gets
// its handle.
task_handle task_scheduler::start(const component* owner, task t, std::string name) {
  auto h = t.release();
  if (!h) return {};
  uint64_t id = add(owner, h, std::move(name), 0);
  resume(id);
  return task_handle(this, id);
}

void task_scheduler::resume(uint64_t id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  auto h = it->second.h;
  // While this is set, stop() only leaves a request, tick() passes the task over and finish() of a
  // child does not resume it a second time.
  it->second.resuming = true;
  h.promise().wait = {};
  h.resume();
  it = entries_.find(id);  // the step may have started other tasks
  if (it == entries_.end()) return;
  it->second.resuming = false;
  // An exception ends the task but goes no further than the log: finish() wakes a waiting parent
  // as after a normal end.
  if (h.promise().error) {
    std::string where = "task";
    if (!it->second.name.empty()) where += " " + it->second.name;
    log_.exception(where, h.promise().error);
    h.promise().error = nullptr;
    finish(id);
    return;
  }
  if (h.done() || it->second.stop_requested) finish(id);
}

void task_scheduler::finish(uint64_t id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  entry e = std::move(it->second);
  // Erased before anything else runs, so a nested stop() or finish() for this id finds nothing and
  // the frame is destroyed once.
  entries_.erase(it);
  if (auto o = by_owner_.find(e.owner); o != by_owner_.end()) {
    drop(o->second, id);
    if (o->second.empty()) by_owner_.erase(o);
  }
  if (e.parent)
    if (auto p = entries_.find(e.parent); p != entries_.end()) drop(p->second.children, id);
  // A stopped parent takes its children with it.
  for (uint64_t c : e.children) stop(c);
  // The children have been told to stop first, while the locals of this frame still exist.
  e.h.destroy();
  if (e.parent) {
    // The parent goes on at once rather than at the next tick, provided this very child is what it
    // waits for.
    auto p = entries_.find(e.parent);
    if (p != entries_.end() && !p->second.resuming &&
        p->second.h.promise().wait.what == task_wait::kind::child &&
        p->second.h.promise().wait.child == id)
      resume(e.parent);
  }
}

void task_scheduler::stop(uint64_t id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  if (it->second.resuming) {
    // A task cannot free the frame it is running in; it ends when its step returns.
    it->second.stop_requested = true;
    return;
  }
  // A stopped child does not wake its parent.
  if (uint64_t parent = std::exchange(it->second.parent, 0))
    if (auto p = entries_.find(parent); p != entries_.end()) drop(p->second.children, id);
  finish(id);
}

void task_scheduler::stop_owned_by(const component* owner) {
  auto it = by_owner_.find(owner);
  if (it == by_owner_.end()) return;
  // finish() also erases the owner's list when it becomes empty.
  const std::vector<uint64_t> ids = it->second;  // stopping one may end or start others
  for (uint64_t id : ids) stop(id);
}

void task_scheduler::drop(std::vector<uint64_t>& ids, uint64_t id) {
  // Ascending, and nearly always short.
  auto at = std::lower_bound(ids.begin(), ids.end(), id);
  if (at != ids.end() && *at == id) ids.erase(at);
}

bool task_scheduler::ready(const task_wait& w) const {
  if (w.set_on_frame == clock_.frame()) return false;
  switch (w.what) {
    case task_wait::kind::none: return true;
    case task_wait::kind::game_time: return clock_.reached(w.due);
    case task_wait::kind::real_time: return clock_.reached_unscaled(w.due);
    case task_wait::kind::next_frame: return true;
    // An empty predicate is never ready, while an empty source below counts as ready at once.
    case task_wait::kind::predicate: return w.predicate && w.predicate();
    case task_wait::kind::source: return !w.source || w.source->ready();
    // Covers a child stopped while suspended: stop() cut its link to the parent, so the parent
    // goes on at a later tick.
    case task_wait::kind::child: return !running(w.child);
  }
  return true;
}

void task_scheduler::tick() {
  // The tasks of this tick are those running as it begins; ones started meanwhile wait for
  // the next.
  std::erase_if(order_, [this](uint64_t id) { return !entries_.count(id); });
  // Copied because a resumed task may start others, which appends to order_.
  const std::vector<uint64_t> ids = order_;
  for (uint64_t id : ids) {
    auto it = entries_.find(id);
    // A task resumed earlier in this loop may have ended this one.
    if (it == entries_.end() || it->second.resuming) continue;
    bool go = false;
    try {
      go = ready(it->second.h.promise().wait);
    } catch (...) {
      log_.exception("task wait condition", std::current_exception());
      finish(id);
      continue;
    }
    if (go) resume(id);
  }
}

}  // namespace engine
