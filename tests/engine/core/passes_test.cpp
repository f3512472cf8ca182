// The world's per-frame passes and start list: each pass visits only the components whose class
// overrides its callback, and a component that waited to start (hidden, disabled) starts at the
// place it was queued at, so the frame order is the same as if every list held everything.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/world.hpp"

using namespace engine;

namespace {

constexpr double k_frame = 1.0 / 60.0;

using journal = std::vector<std::string>;

// Notes each call as "<id>:<callback>".
struct noter : component {
  journal* log = nullptr;
  std::string id;
  void note(const char* what) const {
    if (log) log->push_back(id + ":" + what);
  }
  void on_start() override { note("start"); }
};
struct fixed_only : noter {
  void on_fixed_update() override { note("fixed"); }
};
struct update_only : noter {
  void on_update() override { note("update"); }
};
struct late_only : noter {
  void on_late_update() override { note("late"); }
};
struct all_three : noter {
  void on_fixed_update() override { note("fixed"); }
  void on_update() override { note("update"); }
  void on_late_update() override { note("late"); }
};
// Inherits its base's override without one of its own; still takes the update pass.
struct inherits_update : update_only {};
// Overrides nothing per frame.
struct quiet : noter {};

template <class T>
T& add(object& o, journal& log, std::string id) {
  auto& c = o.add<T>();
  c.log = &log;
  c.id = std::move(id);
  return c;
}

// Only the calls of `what` ("start", "update", ...), in order.
journal only(const journal& log, const std::string& what) {
  journal out;
  for (const auto& e : log)
    if (e.ends_with(":" + what)) out.push_back(e);
  return out;
}

}  // namespace

TEST(passes, each_pass_reaches_the_overriding_components_in_creation_order) {
  journal log;
  world w;
  object& a = w.create("a");
  object& b = w.create("b");
  // Interleaved over two objects, so creation order and object order differ.
  add<late_only>(a, log, "1");
  add<all_three>(b, log, "2");
  add<quiet>(a, log, "3");
  add<update_only>(b, log, "4");
  add<fixed_only>(a, log, "5");
  add<inherits_update>(a, log, "6");
  add<all_three>(a, log, "7");
  // 1/60 s holds no fixed step of 0.02 s in the first frame; three frames hold two.
  for (int i = 0; i < 3; ++i) w.frame(k_frame);
  log.erase(std::remove_if(log.begin(), log.end(), [](const std::string& e) { return e.ends_with(":start"); }),
            log.end());
  const journal one_frame_with_a_step{"2:fixed", "5:fixed", "7:fixed", "2:update", "4:update", "6:update",
                                      "7:update", "1:late",  "2:late",  "7:late"};
  const journal one_frame_without{"2:update", "4:update", "6:update", "7:update", "1:late", "2:late", "7:late"};
  journal expected;
  for (const journal* f : {&one_frame_without, &one_frame_with_a_step, &one_frame_with_a_step})
    expected.insert(expected.end(), f->begin(), f->end());
  EXPECT_EQ(log, expected);
}

TEST(passes, a_component_that_waited_in_a_hidden_panel_starts_at_its_place) {
  journal log;
  world w;
  object& panel = w.create("panel");
  object& hud = w.create("hud");
  add<update_only>(panel, log, "panel");
  add<update_only>(hud, log, "hud");
  panel.set_active(false);
  for (int i = 0; i < 3; ++i) w.frame(k_frame);
  EXPECT_EQ(only(log, "start"), (journal{"hud:start"}));

  // Queued after the panel's component; the panel's was queued first and starts first.
  object& later = w.create("later");
  add<update_only>(later, log, "later");
  panel.set_active(true);
  log.clear();
  w.frame(k_frame);
  EXPECT_EQ(only(log, "start"), (journal{"panel:start", "later:start"}));
  EXPECT_EQ(only(log, "update"), (journal{"panel:update", "hud:update", "later:update"}));

  // Hidden and shown again once started: no second start.
  panel.set_active(false);
  w.frame(k_frame);
  panel.set_active(true);
  log.clear();
  w.frame(k_frame);
  EXPECT_TRUE(only(log, "start").empty());
}

namespace {

// Wakes another component from its own start: by enabling it or by activating its object.
struct waker : noter {
  component* sleeper = nullptr;
  bool by_activation = false;
  void on_start() override {
    note("start");
    if (by_activation)
      sleeper->owner().set_active(true);
    else
      sleeper->set_enabled(true);
  }
};

}  // namespace

// A sleeper woken during a start pass: activating its object queues it again at the end of the
// list, so it starts in that same pass, before the frame's fixed step; enabling it leaves it at
// its places, which the pass has gone by, so it starts in the next pass, after the step. Either
// way whether the world had set it aside as waiting (after a frame) or not.
TEST(passes, a_component_woken_during_a_start_pass_starts_as_the_list_orders_it) {
  using put_to_sleep = std::function<void(world&, object& bed, component& sleeper)>;
  struct row {
    const char* name;
    bool by_activation;
    put_to_sleep sleep;
    journal expected;
  };
  const journal after_the_step{"waker:start", "sleeper:start", "sleeper:update"};
  const journal before_the_step{"waker:start", "sleeper:start", "sleeper:fixed", "sleeper:update"};
  const row rows[] = {
      {"disabled, still listed", false, [](world&, object&, component& s) { s.set_enabled(false); }, after_the_step},
      {"disabled, set aside", false,
       [](world& w, object&, component& s) {
         s.set_enabled(false);
         w.frame(0.0);
       },
       after_the_step},
      // Hidden and shown before it could start, then disabled: two places in the list.
      {"disabled, set aside at two places", false,
       [](world& w, object& bed, component& s) {
         bed.set_active(false);
         w.frame(0.0);
         bed.set_active(true);
         s.set_enabled(false);
         w.frame(0.0);
       },
       after_the_step},
      {"hidden, still listed", true, [](world&, object& bed, component&) { bed.set_active(false); }, before_the_step},
      {"hidden, set aside", true,
       [](world& w, object& bed, component&) {
         bed.set_active(false);
         w.frame(0.0);
       },
       before_the_step},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    journal log;
    world w;
    // Most of a fixed step in the accumulator, so the waking frame holds exactly one.
    w.frame(0.015);
    object& bed = w.create("bed");
    auto& sleeper = add<all_three>(bed, log, "sleeper");
    r.sleep(w, bed, sleeper);
    object& o = w.create("waker");
    auto& wk = add<waker>(o, log, "waker");
    wk.sleeper = &sleeper;
    wk.by_activation = r.by_activation;
    w.frame(0.01);
    log.erase(std::remove(log.begin(), log.end(), "sleeper:late"), log.end());
    EXPECT_EQ(log, r.expected);
  }
}

namespace {

// Destroys its victim after the world has freed this frame's dead.
struct late_destroyer : system {
  world* w = nullptr;
  ref<object> victim;
  void on_end_frame() override {
    if (object* v = victim.get()) w->destroy(*v);
  }
};

}  // namespace

TEST(passes, a_destruction_after_the_frames_freeing_is_freed_the_next_frame) {
  journal log;
  world w;
  auto& s = w.add_system<late_destroyer>();
  s.w = &w;
  object& v = w.create("victim");
  add<update_only>(v, log, "victim");
  s.victim = v.handle();
  w.frame(k_frame);  // destroyed in on_end_frame
  EXPECT_EQ(w.object_count(), 1u);
  log.clear();
  w.frame(k_frame);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(w.object_count(), 0u);
}

TEST(passes, a_component_disabled_on_a_hidden_object_starts_once_enabled_after_the_object_is_shown) {
  journal log;
  world w;
  object& panel = w.create("panel");
  panel.set_active(false);
  auto& c = add<update_only>(panel, log, "late_bloomer");
  c.set_enabled(false);
  panel.set_active(true);
  w.frame(k_frame);
  EXPECT_TRUE(only(log, "start").empty());
  c.set_enabled(true);
  w.frame(k_frame);
  w.frame(k_frame);
  EXPECT_EQ(only(log, "start"), (journal{"late_bloomer:start"}));
  EXPECT_EQ(only(log, "update").size(), 2u);
}
