/*
 * Drives navigation agents through whole world frames. Each test gives a nav_system the
 * walled_field mesh, puts a nav_agent on an object, sets a destination and steps the world at a
 * fixed 1/60 s, then judges the result by the object's own position or by the world's cost
 * figures. The mesh is set before an agent is added, and destinations are given before the frames
 * that should carry them out.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "../nav/nav_test_world.hpp"
#include "engine/nav/nav_agent.hpp"

using namespace engine;

namespace {
// Sixty frames make one second of frame time, however long the host takes to run them.
void run(world& w, int frames) {
  for (int i = 0; i < frames; ++i) w.frame(1.0 / 60.0);
}
// Height is left out, so a small vertical offset between object and mesh can't fail a check.
float flat_distance(glm::vec3 a, glm::vec3 b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }
}  // namespace

TEST(nav_scene, agent_moves_its_object_and_a_pause_holds_it) {
  world w;
  w.log().set_echo(log_type::exception);
  auto& nav = w.add_system<nav_system>(w);
  // The temporary field's mesh is an rvalue, so its unique_ptr can be handed over before the rest
  // of the field is destroyed.
  nav.set_mesh(nav_test::walled_field().mesh);
  object& tank = w.create("tank");
  tank.set_position({5, 0, 5});
  auto& agent = tank.add<nav_agent>();
  agent.params.speed = 6;
  ASSERT_TRUE(agent.on_mesh());
  ASSERT_TRUE(agent.set_destination({35, 0, 5}));

  run(w, 60);
  glm::vec3 after_one_second = tank.position();
  EXPECT_GT(flat_distance(after_one_second, {5, 0, 5}), 2.f);
  w.clock().set_time_scale(0);
  run(w, 120);
  EXPECT_LT(flat_distance(tank.position(), after_one_second), 1e-4f);
  w.clock().set_time_scale(1);

  // The first 120 frames let the agent come to rest; only drift in the 60 after them counts
  // against the hold.
  agent.set_stopped(true);
  run(w, 120);
  glm::vec3 held = tank.position();
  run(w, 60);
  EXPECT_LT(flat_distance(tank.position(), held), 0.05f);
  agent.set_stopped(false);
  run(w, 60 * 20);
  EXPECT_LT(flat_distance(tank.position(), {35, 0, 5}), 0.5f) << "walks around the wall to the goal";

  // No frame runs between the warp and the check, so the warp itself has to move the object.
  ASSERT_TRUE(agent.warp({5, 0, 18}));
  EXPECT_LT(flat_distance(tank.position(), {5, 0, 18}), 0.3f);
}

TEST(nav_scene, zero_radius_and_destroyed_agents_leave_the_crowd_working) {
  world w;
  w.log().set_echo(log_type::exception);
  auto& nav = w.add_system<nav_system>(w);
  nav.set_mesh(nav_test::walled_field().mesh);
  object& wreck = w.create("wreck");
  wreck.set_position({30, 0, 18});
  wreck.add<nav_agent>().set_radius(0);
  object& ship = w.create("ship");
  ship.set_position({2, 0, 23});
  auto& a = ship.add<nav_agent>();
  // Both the start and the goal have z 23, inside the water lane (z 20 to 26), so a route limited
  // to water exists.
  a.params.areas = {"water"};
  a.apply_params();
  a.set_destination({38, 0, 23});
  // The zero-radius agent goes before the first frame, and the count of 1 at the end shows that
  // only the ship's agent remains.
  w.destroy(wreck);
  run(w, 60 * 15);
  EXPECT_LT(flat_distance(ship.position(), {38, 0, 23}), 0.5f);
  EXPECT_EQ(nav.crowd()->agent_count(), 1u);
}

namespace {
// Spends a known time in each late update, so that the split must put it on this system.
class slow_system : public system {
public:
  void on_late_update() override {
    // Spinning on the steady clock guarantees at least 200 microseconds per update, so 30 frames
    // must charge this system at least 6 ms.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    while (std::chrono::steady_clock::now() < until) {
    }
  }
};
}  // namespace

// The frame cost split is where a benchmark reads the navigation's share of a frame: each
// system's time must land on that system, one added after measuring began included, and the
// parts must fit inside the whole frame.
TEST(nav_scene, the_cost_split_puts_each_systems_time_on_that_system) {
  world w;
  w.log().set_echo(log_type::exception);
  auto& nav = w.add_system<nav_system>(w);
  nav.set_mesh(nav_test::walled_field().mesh);
  EXPECT_EQ(w.costs(), nullptr) << "off until asked for";
  w.measure_costs(true);
  // Added after measuring began, yet expected at index 1, behind nav_system.
  w.add_system<slow_system>();
  object& tank = w.create("tank");
  tank.set_position({5, 0, 5});
  auto& agent = tank.add<nav_agent>();
  ASSERT_TRUE(agent.set_destination({35, 0, 5}));
  run(w, 30);

  const frame_costs* c = w.costs();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->frames, 30u);
  ASSERT_EQ(c->systems.size(), 2u);
  EXPECT_EQ(c->systems[0].name, "engine::nav_system");
  EXPECT_GT(c->system_seconds("engine::nav_system"), 0.0);
  EXPECT_GE(c->systems[1].seconds, 30 * 200e-6) << c->describe();
  EXPECT_LT(c->system_seconds("engine::nav_system"), c->systems[1].seconds);
  double parts = 0;
  for (double p : c->parts) parts += p;
  for (const auto& s : c->systems) parts += s.seconds;
  EXPECT_LE(parts, c->total);

  w.measure_costs(false);
  EXPECT_EQ(w.costs(), nullptr);
}
