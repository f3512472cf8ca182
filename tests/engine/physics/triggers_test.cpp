/*
 * Checks the trigger events a physics_world produces and how it hands them out. step() works out
 * enter, stay and exit events for overlapping pairs with at least one trigger, and dispatch() then
 * passes them to a handler one at a time. Delivery affects later steps: a collider whose enter was
 * held back gets no exit either. Handlers may add and remove colliders in the middle of a
 * dispatch, and several tests do so. The last test replays the events of a random moving scene and
 * compares the outcome with a check of each pair.
 */
#include "engine/physics/physics_world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace engine {
namespace {

// Gives texts such as "enter 1<-2", where user 1 receives the event about user 2. The tables are
// indexed by enum value, so they have to follow the order of trigger_phase and exit_reason.
std::string text(const trigger_event& e) {
  static const char* phases[] = {"enter", "stay", "exit"};
  static const char* reasons[] = {"", " left", " disabled", " deactivated", " destroyed"};
  return std::string(phases[static_cast<int>(e.phase)]) + " " + std::to_string(e.self_user) + "<-" +
         std::to_string(e.other_user) + reasons[static_cast<int>(e.reason)];
}

std::vector<std::string> texts(std::span<const trigger_event> events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(text(e));
  return out;
}

// Exits go to colliders that were handed the enter, so the events are delivered here too, to a
// handler that ignores them.
std::vector<std::string> step_texts(physics_world& w) {
  auto out = texts(w.step());
  w.dispatch([](const trigger_event&) {});
  return out;
}

collider_id add_sphere(physics_world& w, std::uint64_t user, glm::vec3 at, float r, bool trigger,
                       layer l = 0) {
  collider_desc d;
  d.geometry = sphere_shape{{}, r};
  d.placement.position = at;
  d.trigger = trigger;
  d.user = user;
  d.layer_number = l;
  return w.add_collider(d);
}

collider_id add_box(physics_world& w, std::uint64_t user, glm::vec3 at, glm::vec3 half, bool trigger) {
  collider_desc d;
  d.geometry = box_shape{{}, half};
  d.placement.position = at;
  d.trigger = trigger;
  d.user = user;
  return w.add_collider(d);
}

using strings = std::vector<std::string>;

TEST(Triggers, EnterOnceStayEveryStepExitOnceWhenLeft) {
  physics_world w;
  add_box(w, 1, {0, 0, 0}, {5, 5, 5}, true);
  const collider_id unit = add_sphere(w, 2, {-10, 0, 0}, 0.5f, false);
  std::map<std::string, int> seen;
  int first_enter = -1;
  int exit_at = -1;
  for (int x = -10; x <= 10; ++x) {
    // The box's face is at x = 5 and the sphere's radius is 0.5, so at x = 6 the sphere's near
    // side, at 5.5, is clear and the exit comes.
    w.set_pose(unit, pose{{static_cast<float>(x), 0, 0}});
    for (const auto& e : step_texts(w)) {
      ++seen[e];
      if (e == "enter 1<-2" && first_enter < 0) first_enter = x;
      if (e == "exit 1<-2 left") exit_at = x;
    }
  }
  // Overlapping for x = -5 .. 5 (the sphere reaches 5.5): one enter, ten stays, then the exit.
  EXPECT_EQ(first_enter, -5);
  EXPECT_EQ(exit_at, 6);
  EXPECT_EQ(seen, (std::map<std::string, int>{{"enter 1<-2", 1}, {"enter 2<-1", 1},
                                               {"stay 1<-2", 10}, {"stay 2<-1", 10},
                                               {"exit 1<-2 left", 1}, {"exit 2<-1 left", 1}}));
}

TEST(Triggers, SolidPairsAreQuietTriggerPairsAreNot) {
  physics_world w;
  add_sphere(w, 1, {0, 0, 0}, 1, false);
  add_sphere(w, 2, {0.5f, 0, 0}, 1, false);
  EXPECT_TRUE(step_texts(w).empty());
  add_sphere(w, 3, {1, 0, 0}, 1, true);
  EXPECT_EQ(step_texts(w), (strings{"enter 1<-3", "enter 3<-1", "enter 2<-3", "enter 3<-2"}));
}

struct switch_off_case {
  std::string name;
  bool remove;
  exit_reason reason;
  bool on_trigger_side;
};

class SwitchOff : public ::testing::TestWithParam<switch_off_case> {};

TEST_P(SwitchOff, BothSidesGetTheirExitWithTheReason) {
  const auto& c = GetParam();
  physics_world w;
  const collider_id zone = add_box(w, 1, {0, 0, 0}, {5, 5, 5}, true);
  const collider_id unit = add_sphere(w, 2, {0, 0, 0}, 0.5f, false);
  step_texts(w);
  ASSERT_EQ(step_texts(w), (strings{"stay 1<-2", "stay 2<-1"}));

  const collider_id target = c.on_trigger_side ? zone : unit;
  if (c.remove) {
    ASSERT_TRUE(w.remove_collider(target, c.reason));
    EXPECT_FALSE(w.contains(target));
    EXPECT_TRUE(w.overlap_sphere({0, 0, 0}, 1, all_layers, true).size() == 1);
  } else {
    ASSERT_TRUE(w.set_enabled(target, false, c.reason));
  }
  const auto events = w.step();
  ASSERT_EQ(events.size(), 2u);
  for (const auto& e : events) {
    EXPECT_EQ(e.phase, trigger_phase::exit);
    EXPECT_EQ(e.reason, c.reason);
    EXPECT_EQ(e.cause, target);
  }
  // The zone was added first, so it leads whichever side was switched off, while cause names the
  // switched-off side in both events.
  EXPECT_EQ(events[0].self, zone);
  EXPECT_EQ(events[1].self, unit);
  w.dispatch([](const trigger_event&) {});
  EXPECT_TRUE(step_texts(w).empty());

  if (!c.remove) {
    w.set_enabled(target, true);
    EXPECT_EQ(step_texts(w), (strings{"enter 1<-2", "enter 2<-1"}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, SwitchOff,
    ::testing::Values(switch_off_case{"disable_trigger", false, exit_reason::disabled, true},
                      switch_off_case{"disable_unit", false, exit_reason::disabled, false},
                      switch_off_case{"deactivate_trigger", false, exit_reason::deactivated, true},
                      switch_off_case{"deactivate_unit", false, exit_reason::deactivated, false},
                      switch_off_case{"destroy_trigger", true, exit_reason::destroyed, true},
                      switch_off_case{"destroy_unit", true, exit_reason::destroyed, false}),
    [](const auto& info) { return info.param.name; });

TEST(Triggers, OffAndOnWithinOneStepStillEndsThePair) {
  physics_world w;
  add_box(w, 1, {0, 0, 0}, {5, 5, 5}, true);
  const collider_id unit = add_sphere(w, 2, {0, 0, 0}, 0.5f, false);
  step_texts(w);
  // No step runs between the two calls, so by the next step the unit overlaps the zone just as
  // before. The pair must still end and begin again instead of giving a stay.
  w.set_enabled(unit, false, exit_reason::deactivated);
  w.set_enabled(unit, true);
  EXPECT_EQ(step_texts(w),
            (strings{"exit 1<-2 deactivated", "exit 2<-1 deactivated", "enter 1<-2", "enter 2<-1"}));
}

TEST(Triggers, RemovedSlotsAreNotReusedBeforeTheirExitsAreOut) {
  physics_world w;
  add_box(w, 1, {0, 0, 0}, {5, 5, 5}, true);
  const collider_id old_unit = add_sphere(w, 2, {0, 0, 0}, 0.5f, false);
  step_texts(w);
  w.remove_collider(old_unit);
  // The old collider's exits are still pending, so the new one has to take another slot. Once
  // step_texts has put them out the slot is free: the next collider gets the same index, yet its
  // id as a whole differs.
  const collider_id new_unit = add_sphere(w, 3, {0, 0, 0}, 0.5f, false);
  EXPECT_NE(new_unit, old_unit);
  EXPECT_EQ(step_texts(w), (strings{"exit 1<-2 destroyed", "exit 2<-1 destroyed", "enter 1<-3", "enter 3<-1"}));
  const collider_id reused = add_sphere(w, 4, {50, 0, 0}, 0.5f, false);
  EXPECT_EQ(reused.index, old_unit.index);
  EXPECT_NE(reused, old_unit);
  EXPECT_FALSE(w.set_pose(old_unit, pose{})) << "a stale id must not reach the new collider";
}

TEST(TriggerDispatch, RemovingSelfInsideItsOwnEventIsSafeAndThePartnerGetsItsExit) {
  physics_world w;
  add_box(w, 1, {0, 0, 0}, {5, 5, 5}, true);
  const collider_id missile = add_sphere(w, 2, {-20, 0, 0}, 0.5f, false);
  const collider_id escort = add_sphere(w, 3, {-20, 0, 0}, 0.5f, true);  // a second pair for it
  strings delivered;
  const auto handler = [&](const trigger_event& e) {
    delivered.push_back(text(e));
    // Removes the missile while its own enter is being delivered. The extra conditions limit this
    // to the event about the zone, so the removal is tried once and has to succeed.
    if (e.self == missile && e.phase == trigger_phase::enter && e.other_user == 1) {
      EXPECT_TRUE(w.remove_collider(missile, exit_reason::destroyed));
    }
  };
  w.step();
  w.dispatch(handler);
  EXPECT_EQ(delivered, (strings{"enter 2<-3", "enter 3<-2"}));

  delivered.clear();
  w.set_pose(missile, pose{{0, 0, 0}});
  w.set_pose(escort, pose{{0, 0, 0}});
  w.step();
  w.dispatch(handler);
  // The zone hears of the missile before the missile's own handler removes it; the missile's
  // stay with its escort is then held back, and nobody hears about it again until the exits.
  EXPECT_EQ(delivered, (strings{"enter 1<-2", "enter 2<-1", "enter 1<-3", "enter 3<-1"}));
  // The id {0, 0} is the zone's, the first collider of a new world. The missile is gone from
  // queries at once, before the next step.
  EXPECT_TRUE(w.overlap_sphere({0, 0, 0}, 1, all_layers, true) ==
              (std::vector<collider_id>{{0, 0}, escort}));

  delivered.clear();
  w.step();
  w.dispatch(handler);
  // Both of the missile's pairs had their enters heard on both sides, so four exits are due, and
  // the held-back stay doesn't change that. They come ahead of the stays of the pair that remains.
  EXPECT_EQ(delivered, (strings{"exit 1<-2 destroyed", "exit 2<-1 destroyed", "exit 2<-3 destroyed",
                                "exit 3<-2 destroyed", "stay 1<-3", "stay 3<-1"}));
}

TEST(TriggerDispatch, APartnerThatNeverHeardTheEnterGetsNoExit) {
  physics_world w;
  const collider_id missile = add_sphere(w, 1, {0, 0, 0}, 0.5f, false);
  add_box(w, 2, {0, 0, 0}, {5, 5, 5}, true);
  strings delivered;
  w.step();
  w.dispatch([&](const trigger_event& e) {
    delivered.push_back(text(e));
    // The missile has the lower id and hears first. Removing it here holds back the zone's enter,
    // so the next step owes the zone nothing, but still reports an exit to the missile although it
    // no longer exists.
    if (e.self == missile) w.remove_collider(missile);
  });
  EXPECT_EQ(delivered, (strings{"enter 1<-2"}));
  EXPECT_EQ(step_texts(w), (strings{"exit 1<-2 destroyed"}));
}

TEST(TriggerDispatch, ClearingTheWorldFromAHandlerIsSafe) {
  physics_world w;
  std::vector<collider_id> ids;
  // Spheres of radius 1 set 0.5 apart touch up to four places away, since 4 * 0.5 = 2, so many
  // events are waiting when the first handler call removes all ten. The rest are held back,
  // leaving one delivered enter and so one exit.
  for (int k = 0; k < 10; ++k) ids.push_back(add_sphere(w, k, {k * 0.5f, 0, 0}, 1.0f, k % 2 == 0));
  w.step();
  int calls = 0;
  w.dispatch([&](const trigger_event& e) {
    ++calls;
    EXPECT_EQ(e.phase, trigger_phase::enter);
    for (collider_id id : ids) w.remove_collider(id, exit_reason::destroyed);
  });
  EXPECT_EQ(calls, 1);
  const auto exits = w.step();
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].phase, trigger_phase::exit);
  EXPECT_EQ(w.collider_count(), 0u);
}

TEST(TriggerDispatch, HandlersMayAddCollidersThatJoinFromTheNextStep) {
  physics_world w;
  add_box(w, 1, {0, 0, 0}, {5, 5, 5}, true);
  const collider_id shell = add_sphere(w, 2, {0, 0, 0}, 0.5f, false);
  strings delivered;
  w.step();
  w.dispatch([&](const trigger_event& e) {
    delivered.push_back(text(e));
    if (e.self != shell) return;
    // A shell bursting into fragments: enough new colliders to move the world's storage.
    for (int k = 0; k < 200; ++k) add_sphere(w, 100 + k, {0, 0, 0}, 0.1f, false);
    w.remove_collider(shell);
  });
  EXPECT_EQ(delivered, (strings{"enter 1<-2", "enter 2<-1"}));
  const auto next = w.step();
  // Two exits for the shell, then two enters for each of the 200 fragments against the zone. The
  // fragments overlap one another too, but solid pairs give no events.
  EXPECT_EQ(next.size(), 2u + 2u * 200u);
  EXPECT_EQ(text(next[0]), "exit 1<-2 destroyed");
  EXPECT_EQ(text(next[2]), "enter 1<-100");
  EXPECT_EQ(w.user(next[2].other), 100u);
}

TEST(Triggers, LayerRulesDecideWhoMeets) {
  physics_world w;
  add_sphere(w, 1, {0, 0, 0}, 1, true, 3);
  add_sphere(w, 2, {0, 0, 0}, 1, false, 4);
  add_sphere(w, 3, {0, 0, 0}, 1, false, 5);
  w.layer_rules().set(3, 5, false);
  EXPECT_EQ(step_texts(w), (strings{"enter 1<-2", "enter 2<-1"}));
  // Nobody moves here; ruling the layers apart ends the pair, and it is reported as left, the same
  // as moving away.
  w.layer_rules().set(3, 4, false);
  EXPECT_EQ(step_texts(w), (strings{"exit 1<-2 left", "exit 2<-1 left"}));
}

TEST(Triggers, EventOrderIsExitsEntersStaysEachByAscendingPair) {
  physics_world w;
  // A row of zones and a row of units sliding along them, so that every step has some of
  // each kind of event.
  std::vector<collider_id> units;
  for (int k = 0; k < 6; ++k) add_box(w, 100 + k, {k * 4.0f, 0, 0}, {1.5f, 1, 1}, true);
  for (int k = 0; k < 6; ++k) units.push_back(add_sphere(w, k, {k * 3.0f, 0, 0}, 0.6f, k % 3 == 0));
  const auto run = [&](physics_world& world) {
    std::vector<std::vector<std::string>> all;
    // Each step slides the units by 0.7. At step 5 the unit that began at 3 stands at 6.5: its
    // near side at 5.9 has left the zone around 4, which ends at 5.5, and its far side at 7.1 is
    // in the zone around 8, which starts at 6.5. One step thus yields both an exit and an enter.
    for (int s = 0; s < 12; ++s) {
      for (std::size_t k = 0; k < units.size(); ++k) {
        world.set_pose(units[k], pose{{k * 3.0f + s * 0.7f, 0, 0}});
      }
      const auto events = world.step();
      for (std::size_t i = 1; i < events.size(); ++i) {
        const auto& p = events[i - 1];
        const auto& q = events[i];
        const auto rank = [](trigger_phase ph) { return ph == trigger_phase::exit ? 0 : ph == trigger_phase::enter ? 1 : 2; };
        // Compares phase, lower id, higher id and then the receiver. Requiring strictly less also
        // rules out the same event appearing twice in one step.
        const auto order = [&](const trigger_event& e) {
          return std::tuple(rank(e.phase), std::min(e.self, e.other), std::max(e.self, e.other), e.self);
        };
        EXPECT_LT(order(p), order(q)) << text(p) << " then " << text(q);
      }
      all.push_back(texts(events));
      world.dispatch([](const trigger_event&) {});
    }
    return all;
  };
  // Copied before the first run, so both runs start from the same state, and the ids in units are
  // valid in either world.
  physics_world copy = w;
  const auto first = run(w);
  EXPECT_EQ(first, run(copy)) << "the same steps must give the same events";
  std::set<trigger_phase> phases;
  for (const auto& s : first)
    for (const auto& e : s) phases.insert(e.starts_with("enter") ? trigger_phase::enter : e.starts_with("stay") ? trigger_phase::stay : trigger_phase::exit);
  // The order check above says little unless exits, enters and stays all occurred.
  EXPECT_EQ(phases.size(), 3u);
}

// The grid must find exactly the pairs a check of every pair finds, including colliders too big
// for the grid's cells and pairs sharing many cells; and so must the walk of a few colliders
// that makes no grid.
TEST(Triggers, GridFindsTheSamePairsAsCheckingEveryPair) {
  for (const int count : {150, 20}) {
    SCOPED_TRACE(count);
    // With cells of 2 and a limit of 27, both large zones added below are over it: the first is 24
    // long, 2 high and 6 wide, at least 12 * 1 * 3 = 36 cells.
    physics_world w(world_settings{.cell_size = 2.0f, .max_cells_per_collider = 27});
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> pos(-15.0f, 15.0f);
    std::uniform_real_distribution<float> size(0.3f, 2.5f);
    std::vector<collider_id> ids;
    std::vector<glm::vec3> at;
    for (int k = 0; k < count; ++k) {
      collider_desc d;
      switch (k % 3) {
        case 0: d.geometry = sphere_shape{{}, size(rng)}; break;
        case 1: d.geometry = box_shape{{}, {size(rng), size(rng), size(rng)}}; break;
        default: d.geometry = capsule_shape::from_axis({}, {1, 1, 0}, size(rng), size(rng) * 0.5f); break;
      }
      d.trigger = k % 4 == 0;
      d.user = static_cast<std::uint64_t>(k);
      at.push_back({pos(rng), pos(rng) * 0.3f, pos(rng)});
      d.placement.position = at.back();
      ids.push_back(w.add_collider(d));
    }
    // Two zones far bigger than a cell.
    ids.push_back(add_box(w, 1000, {0, 0, 0}, {12, 1, 3}, true));
    ids.push_back(add_box(w, 1001, {5, 0, 5}, {2, 8, 9}, true));

    // Receiver and partner of the pairs now overlapping, rebuilt from the events alone. An enter
    // must be new, a stay must already be present and an exit must remove something, so a
    // duplicated or lost event fails there or in the comparison that ends the step.
    std::set<std::pair<std::uint64_t, std::uint64_t>> inside;
    for (int s = 0; s < 20; ++s) {
      // Covers the randomly placed colliders; the two large zones have no entry in at and stay
      // where they are.
      for (std::size_t k = 0; k < at.size(); ++k) {
        at[k] += glm::vec3(std::sin(k + s * 0.3f), 0.1f * std::cos(k * 1.7f), std::cos(k * 0.7f + s));
        w.set_pose(ids[k], pose{at[k], glm::angleAxis(s * 0.2f + k, glm::vec3(0, 1, 0))});
      }
      for (const auto& e : w.step()) {
        const auto key = std::pair(e.self_user, e.other_user);
        if (e.phase == trigger_phase::enter) {
          EXPECT_TRUE(inside.insert(key).second);
        } else if (e.phase == trigger_phase::stay) {
          EXPECT_TRUE(inside.count(key));
        } else {
          EXPECT_TRUE(inside.erase(key));
        }
      }
      w.dispatch([](const trigger_event&) {});

      std::set<std::pair<std::uint64_t, std::uint64_t>> expected;
      for (collider_id a : ids) {
        for (collider_id b : ids) {
          if (a == b) continue;
          const auto da = *w.collider(a);
          const auto db = *w.collider(b);
          // Solid pairs are left out because they give no events. Both (a, b) and (b, a) come up
          // in the loops, matching the two events each pair produces.
          if (!da.trigger && !db.trigger) continue;
          if (overlaps(posed_shape::from(da.geometry, da.placement), posed_shape::from(db.geometry, db.placement))) {
            expected.insert({da.user, db.user});
          }
        }
      }
      ASSERT_EQ(inside, expected) << "step " << s;
    }
  }
}

}  // namespace
}  // namespace engine
