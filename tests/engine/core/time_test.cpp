/*
 * Tests tasks (coroutines owned by a component) and repeated calls against a clock that moves 1/60
 * s per frame, so waits can be counted in exact frames. Helper components append to a trace or
 * count calls, and the tests compare these after a set number of frames. Two rules run through the
 * file: time scale zero holds game-time waits and repeats but not realtime ones, and work belongs
 * to the component it was started on, ending when that component is destroyed.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/world.hpp"

using namespace engine;

namespace {

constexpr double k_frame = 1.0 / 60.0;

void run(world& w, int frames) {
  for (int i = 0; i < frames; ++i) w.frame(k_frame);
}

struct waiter : component {
  std::vector<std::string> trace;
  task wait_two_seconds() {
    trace.push_back("begin");
    co_await seconds{2};
    trace.push_back("after 2s at frame " + std::to_string(owner_world().clock().frame()));
  }
  task wait_real() {
    co_await realtime{1};
    trace.push_back("real");
  }
  task child() {
    trace.push_back("child begin");
    co_await next_frame{};
    trace.push_back("child end");
  }
  task parent() {
    trace.push_back("parent begin");
    // The child runs up to its first wait inside this expression, and the parent goes on in the
    // frame in which the child ends.
    co_await child();
    trace.push_back("parent end");
  }
  task thrower() {
    co_await next_frame{};
    throw std::runtime_error("boom in a task");
  }
  task forever() {
    while (true) {
      // Comes before the wait, so starting the task already records one tick.
      trace.push_back("tick");
      co_await next_frame{};
    }
  }
};

struct spawner : component {
  int calls = 0;
  void spawn() { ++calls; }
  void other() {}
};

// Starts series of the spawner's method on the spawner, as a match timer does.
struct timer : component {
  ref<spawner> target;
  // Runs in the first frame and uses the target unchecked, so the test has to set it before then.
  void on_start() override { target->repeat(&spawner::spawn, 0.5, 1.0); }
};

}  // namespace

TEST(tasks, game_time_wait_holds_at_time_scale_zero) {
  world w;
  auto& c = w.create("w").add<waiter>();
  w.clock().set_time_scale(0);
  c.start_task(c.wait_two_seconds());
  ASSERT_EQ(c.trace, (std::vector<std::string>{"begin"})) << "the body runs at once up to its wait";
  run(w, 600);
  EXPECT_EQ(c.trace.size(), 1u) << "ten paused seconds are no game time";
  // The expected resume frame is counted from here, which keeps the 600 paused frames out of the
  // sum.
  uint64_t unpaused_at = w.clock().frame();
  w.clock().set_time_scale(1);
  // 119 frames fall one short of two seconds; the 120th completes them.
  run(w, 119);
  EXPECT_EQ(c.trace.size(), 1u);
  run(w, 1);
  ASSERT_EQ(c.trace.size(), 2u);
  EXPECT_EQ(c.trace[1], "after 2s at frame " + std::to_string(unpaused_at + 120));
}

TEST(tasks, realtime_wait_runs_through_a_pause) {
  world w;
  auto& c = w.create("w").add<waiter>();
  w.clock().set_time_scale(0);
  c.start_task(c.wait_real());
  // Just over one second of unscaled frame time, all of it at time scale zero.
  run(w, 61);
  EXPECT_EQ(c.trace, (std::vector<std::string>{"real"}));
}

TEST(tasks, child_task_resumes_parent_when_it_ends) {
  world w;
  auto& c = w.create("w").add<waiter>();
  c.start_task(c.parent());
  EXPECT_EQ(c.trace, (std::vector<std::string>{"parent begin", "child begin"}));
  run(w, 1);
  EXPECT_EQ(c.trace, (std::vector<std::string>{"parent begin", "child begin", "child end", "parent end"}));
  EXPECT_EQ(w.tasks().count(), 0u);
}

TEST(tasks, exception_is_logged_and_the_frame_goes_on) {
  world w;
  std::vector<log_message> seen;
  w.log().set_echo(log_type::assertion);  // keep test output quiet
  w.log().subscribe([&](const log_message& m) { seen.push_back(m); });
  auto& c = w.create("w").add<waiter>();
  auto& other = w.create("other").add<waiter>();
  c.start_task(c.thrower(), "thrower");
  other.start_task(other.forever());
  run(w, 3);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].type, log_type::exception);
  EXPECT_NE(seen[0].text.find("boom in a task"), std::string::npos);
  EXPECT_FALSE(seen[0].stack.empty());
  // The failed task is gone from the scheduler, not left suspended.
  EXPECT_EQ(w.tasks().count_owned_by(&c), 0u);
  // One tick at the start plus one for each of the three frames.
  EXPECT_EQ(other.trace.size(), 4u) << "other tasks keep running every frame";
}

TEST(tasks, stop_deactivate_and_destroy_end_tasks) {
  world w;
  object& o = w.create("w");
  auto& c = o.add<waiter>();
  auto h = c.start_task(c.forever());
  run(w, 2);
  EXPECT_TRUE(h.running());
  h.stop();
  EXPECT_FALSE(h.running());
  run(w, 2);
  // One tick at the start and two from the frames before stop(); the two frames after it add none.
  EXPECT_EQ(c.trace.size(), 3u);

  c.start_task(c.forever());
  o.set_active(false);
  // Checked with no frame in between: deactivating the object drops its tasks at once.
  EXPECT_EQ(w.tasks().count(), 0u);
  o.set_active(true);
  c.start_task(c.forever());
  c.start_task(c.wait_two_seconds());
  w.destroy(o);
  run(w, 1);
  EXPECT_EQ(w.tasks().count(), 0u) << "a destroyed owner takes its suspended tasks along";
}

namespace {
struct flag_source : wait_source {
  bool done = false;
  bool ready() const override { return done; }
};
struct source_waiter : component {
  // The source is taken by value, so the coroutine frame holds its own share for as long as the
  // task exists.
  task wait_on(std::shared_ptr<flag_source> s, int* resumed) {
    co_await wait_for{s};
    ++*resumed;
    // Named, not built inside the co_await: see the note on awaiters in task.hpp.
    auto cleared = [s] { return !s->done; };
    co_await until{cleared};
    ++*resumed;
  }
};
}  // namespace

TEST(tasks, outside_waits_resume_and_release_their_source_when_the_owner_goes) {
  world w;
  auto source = std::make_shared<flag_source>();
  int resumed = 0;
  object& o = w.create("o");
  auto& c = o.add<source_waiter>();
  c.start_task(c.wait_on(source, &resumed));
  run(w, 3);
  EXPECT_EQ(resumed, 0);
  source->done = true;
  run(w, 1);
  EXPECT_EQ(resumed, 1);
  // The copy inside wait_for is no longer counted, because that temporary died when its co_await
  // expression ended.
  EXPECT_EQ(source.use_count(), 4) << "the test, the task's parameter, its lambda and the condition";
  // Destroying a suspended coroutine must destroy its parameter, its local lambda and the pending
  // condition, which brings the count from 4 down to the test's own 1.
  w.destroy(o);  // the task is suspended on the condition
  run(w, 1);
  EXPECT_EQ(source.use_count(), 1) << "every copy released exactly once";
}

TEST(repeats, two_starts_run_two_series_until_cancelled) {
  world w;
  auto& s = w.create("s").add<spawner>();
  s.repeat(&spawner::spawn, 1.0, 1.0);
  s.repeat(&spawner::spawn, 1.0, 1.0);
  s.repeat(&spawner::other, 1.0, 1.0);
  run(w, 60);
  // Starting the same method twice adds a second series and does not replace the first, so each
  // second brings two calls.
  EXPECT_EQ(s.calls, 2);
  run(w, 60);
  EXPECT_EQ(s.calls, 4);
  EXPECT_TRUE(s.is_repeating(&spawner::spawn));
  s.cancel_repeat(&spawner::spawn);
  EXPECT_FALSE(s.is_repeating(&spawner::spawn));
  EXPECT_TRUE(s.is_repeating(&spawner::other)) << "cancelling one method leaves the others";
  run(w, 180);
  EXPECT_EQ(s.calls, 4);
}

TEST(repeats, first_delay_zero_calls_in_the_same_frame_and_pause_holds) {
  world w;
  struct starter : component {
    ref<spawner> s;
    // Negative until the series has been started, which keeps later updates from starting another.
    int seen_after_start = -1;
    void on_update() override {
      if (seen_after_start < 0) {
        s->repeat(&spawner::spawn, 0.0, 0.5);
        seen_after_start = 0;
      }
    }
  };
  auto& s = w.create("s").add<spawner>();
  auto& st = w.create("st").add<starter>();
  st.s = s.handle<spawner>();
  run(w, 1);
  // The series is started during the frame's update, and a delay of zero must still be served
  // before that frame ends.
  EXPECT_EQ(s.calls, 1);
  w.clock().set_time_scale(0);
  run(w, 300);
  EXPECT_EQ(s.calls, 1);
  w.clock().set_time_scale(1);
  // 30 frames are the 0.5 s interval; the 5 s spent paused count for nothing.
  run(w, 30);
  EXPECT_EQ(s.calls, 2);
}

TEST(repeats, series_started_by_another_belong_to_the_target) {
  world w;
  auto& s = w.create("director").add<spawner>();
  auto& t = w.create("timer").add<timer>();
  t.target = s.handle<spawner>();
  s.repeat(&spawner::spawn, 0.5, 1.0);
  // The director's own series starts before the first frame and the timer's during it, so their
  // first calls fall about one frame apart. 31 frames cover both, and the second calls are still a
  // second away.
  run(w, 31);
  EXPECT_EQ(s.calls, 2);
  s.cancel_repeat(&spawner::spawn);  // stops the timer's series too
  run(w, 120);
  EXPECT_EQ(s.calls, 2);

  s.repeat(&spawner::spawn, 0.1, 0.1);
  // Ownership is tested from both sides: destroying the timer leaves the director's new series
  // running, while destroying the director below must end it.
  w.destroy(t.owner());
  run(w, 60);
  EXPECT_GT(s.calls, 2) << "the timer going away does not stop the director's series";
  w.destroy(s.owner());
  run(w, 60);  // a series outliving its component would call into freed memory here
  EXPECT_EQ(w.repeats().count(), 0u);
}

TEST(repeats, invoke_calls_once) {
  world w;
  auto& s = w.create("s").add<spawner>();
  s.invoke(&spawner::spawn, 0.25);
  // Two seconds, eight times the delay, leave room for a wrongly repeated call to show.
  run(w, 120);
  EXPECT_EQ(s.calls, 1);
}

namespace {
// Every task and call appends its name, so the order of a frame's resumptions can be read off.
struct recorder : component {
  std::vector<std::string>* trace = nullptr;
  // The name is taken by value because the temporary string at the call is gone before the task
  // first resumes; a reference would dangle.
  task every_frame(std::string name) {
    while (true) {
      co_await next_frame{};
      trace->push_back(name);
    }
  }
  task step(std::string name) {
    co_await next_frame{};
    trace->push_back(name);
  }
  task steps(std::string name, int n) {
    // Each child is created after the one before has ended and starts waiting in that same frame,
    // so n steps take n frames.
    for (int i = 0; i < n; ++i) co_await step(name + std::to_string(i));
    trace->push_back(name + " done");
  }
  void call_a() { trace->push_back(owner().name + " a"); }
  void call_b() { trace->push_back(owner().name + " b"); }
};
}  // namespace

TEST(tasks, stopping_one_owner_leaves_the_others_in_start_order) {
  world w;
  std::vector<std::string> trace;
  object& oa = w.create("a");
  object& ob = w.create("b");
  auto& a = oa.add<recorder>();
  auto& b = ob.add<recorder>();
  a.trace = b.trace = &trace;
  a.start_task(a.every_frame("a1"));
  b.start_task(b.every_frame("b1"));
  a.start_task(a.every_frame("a2"));
  b.start_task(b.every_frame("b2"));
  run(w, 1);
  // The starts alternate between the owners, so this order shows that tasks resume by start and
  // are not grouped by component.
  EXPECT_EQ(trace, (std::vector<std::string>{"a1", "b1", "a2", "b2"}));
  oa.set_active(false);
  EXPECT_EQ(w.tasks().count_owned_by(&a), 0u);
  EXPECT_EQ(w.tasks().count_owned_by(&b), 2u);
  trace.clear();
  run(w, 1);
  EXPECT_EQ(trace, (std::vector<std::string>{"b1", "b2"}));
  // Reactivating the object does not bring a1 and a2 back, so a3 is its one task from here on.
  oa.set_active(true);
  a.start_task(a.every_frame("a3"));
  trace.clear();
  run(w, 1);
  EXPECT_EQ(trace, (std::vector<std::string>{"b1", "b2", "a3"})) << "a task started later resumes later";
}

TEST(tasks, children_run_one_after_another_and_go_with_a_stopped_parent) {
  world w;
  std::vector<std::string> trace;
  auto& r = w.create("r").add<recorder>();
  r.trace = &trace;
  r.start_task(r.steps("x", 3));
  run(w, 3);
  EXPECT_EQ(trace, (std::vector<std::string>{"x0", "x1", "x2", "x done"}));
  EXPECT_EQ(w.tasks().count(), 0u) << "each ended child left the scheduler";

  trace.clear();
  auto h = r.start_task(r.steps("y", 3));
  run(w, 1);
  // After one frame y0 has ended and y1 is waiting, with the parent suspended on it.
  EXPECT_EQ(w.tasks().count(), 2u) << "the parent and its second child";
  // Stopping the parent takes the waiting child along, so y1 is never recorded.
  h.stop();
  EXPECT_EQ(w.tasks().count(), 0u);
  run(w, 3);
  EXPECT_EQ(trace, (std::vector<std::string>{"y0"}));
}

TEST(repeats, due_calls_run_earliest_first_ties_by_start_and_cancels_reach_only_their_target) {
  world w;
  std::vector<std::string> trace;
  auto& p = w.create("p").add<recorder>();
  auto& q = w.create("q").add<recorder>();
  p.trace = q.trace = &trace;
  q.repeat(&recorder::call_a, 0.5, 0.5);
  p.repeat(&recorder::call_a, 0.5, 0.5);
  p.invoke(&recorder::call_b, 0.25);
  q.repeat(&recorder::call_b, 0.75, 1.0);
  run(w, 60);
  // In order of due time: p b at 0.25; q a and p a at 0.5, q first because it was started first; q
  // b at 0.75; then q a and p a again at 1.0. The next q b is due at 1.75, beyond these 60 frames.
  EXPECT_EQ(trace, (std::vector<std::string>{"p b", "q a", "p a", "q b", "q a", "p a"}));
  trace.clear();
  p.cancel_repeat(&recorder::call_a);
  EXPECT_FALSE(p.is_repeating(&recorder::call_a));
  EXPECT_TRUE(q.is_repeating(&recorder::call_a));
  w.destroy(q.owner());
  run(w, 60);
  EXPECT_TRUE(trace.empty());
  // p's invoke is spent, its repeat is cancelled, and q's two series went with q.
  EXPECT_EQ(w.repeats().count(), 0u);
}
