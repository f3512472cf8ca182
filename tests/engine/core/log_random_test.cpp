/*
 * Pins down how the logger delivers messages and how the random generator treats its bounds and
 * its seed. The log tests subscribe handlers that copy what they receive and compare the copies.
 * The last test runs a whole world twice from one seed, with a component whose spawns depend on
 * the generator, and compares the captured events as text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/core/world.hpp"

using namespace engine;

TEST(log, a_handler_that_logs_does_not_recurse_and_everyone_sees_everything) {
  logger log(log_type::exception);
  std::vector<std::string> reporter, other;
  log.subscribe([&](const log_message& m) {
    reporter.push_back(m.text);
    // Logs from inside a handler, for errors alone, so the info message does not set off another.
    // The other subscriber must still get "disk full" first, so the nested message has to wait
    // until the current one has reached everybody.
    if (m.type == log_type::error) log.info("reported: " + m.text);
  });
  log.subscribe([&](const log_message& m) { other.push_back(m.text); });
  log.error("disk full");
  std::vector<std::string> expected{"disk full", "reported: disk full"};
  EXPECT_EQ(reporter, expected);
  EXPECT_EQ(other, expected);
}

TEST(log, exceptions_carry_their_message_and_a_stack) {
  logger log(log_type::exception);
  log_message got;
  log.subscribe([&](const log_message& m) { got = m; });
  try {
    throw std::out_of_range("index 9");
  } catch (...) {
    log.exception("update", std::current_exception());
  }
  EXPECT_EQ(got.type, log_type::exception);
  EXPECT_EQ(got.text, "update: index 9");
  EXPECT_FALSE(got.stack.empty());
}

TEST(random, ranges_hold_their_ends) {
  rng r(42);
  std::set<int> ints;
  float lo = 1, hi = 0;
  // A hundredth at either end is 1/400 of the float range, so 20000 draws should land there about
  // 50 times each.
  for (int i = 0; i < 20000; ++i) {
    int v = r.range(3, 7);
    ASSERT_GE(v, 3);
    ASSERT_LT(v, 7);
    ints.insert(v);
    float f = r.range(-2.f, 2.f);
    ASSERT_GE(f, -2.f);
    ASSERT_LE(f, 2.f);
    lo = std::min(lo, f);
    hi = std::max(hi, f);
  }
  EXPECT_EQ(ints, (std::set<int>{3, 4, 5, 6}));
  EXPECT_LT(lo, -1.99f);
  EXPECT_GT(hi, 1.99f);
  EXPECT_EQ(r.range(5, 5), 5);
  // A reversed range gives back its first argument, as an empty one does.
  EXPECT_EQ(r.range(5, 2), 5);
  EXPECT_EQ(r.range(1.5f, 1.5f), 1.5f);
}

namespace {
// Spawns and kills objects at random, so the event log depends on every draw.
struct chaos : component {
  void on_update() override {
    world& w = owner_world();
    if (w.random().range(0, 4) == 0) {
      object& o = w.create("unit");
      o.tag = "enemy";
      // Braced initialisers are evaluated left to right, so x is drawn before z on every compiler.
      o.set_position({w.random().range(-25.f, 24.f), 0, w.random().range(-20.f, 0.f)});
      w.events().emit("spawn", {{"x", o.position().x}, {"z", o.position().z}});
      w.destroy(o, w.random().range(0.1f, 2.f));
    }
  }
};
std::string run_log(uint64_t seed) {
  world w(seed);
  w.events().capture(true);
  w.create("chaos").add<chaos>();
  for (int i = 0; i < 600; ++i) w.frame(1.0 / 60.0);
  std::string all;
  for (auto& e : w.events().captured()) all += e.dump() + "\n";
  return all;
}
}  // namespace

TEST(random, the_same_seed_gives_the_same_event_log) {
  std::string a = run_log(7), b = run_log(7), c = run_log(8);
  // Two empty logs would also compare equal.
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}
