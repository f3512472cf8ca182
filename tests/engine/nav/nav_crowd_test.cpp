#include "engine/nav/nav_crowd.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "tests/engine/nav/nav_test_world.hpp"

namespace engine {
namespace {

using nav_test::walled_field;

constexpr float step = 1.0f / 60.0f;

// Steps the crowd until `done` holds or `seconds` have passed; true if it held.
bool run(nav_crowd& crowd, float seconds, const std::function<bool()>& done,
         const std::function<void()>& each_step = {}) {
  for (int i = 0; i < static_cast<int>(seconds / step); ++i) {
    crowd.update(step);
    if (each_step) each_step();
    if (done()) return true;
  }
  return false;
}

// Poly heights sit up to one cell above the true surface, so positions compare in the plane.
float flat_distance(glm::vec3 a, glm::vec3 b) {
  return glm::distance(glm::vec2(a.x, a.z), glm::vec2(b.x, b.z));
}

bool in_wall(glm::vec3 p) {
  return p.x > walled_field::wall_min.x && p.x < walled_field::wall_max.x &&
         p.z > walled_field::wall_min.y && p.z < walled_field::wall_max.y;
}

nav_agent_params walker() {
  nav_agent_params p;
  p.speed = 4.0f;
  p.acceleration = 10.0f;
  p.radius = 0.5f;
  p.areas = {"ground"};
  return p;
}

class NavCrowd : public ::testing::Test {
 protected:
  walled_field world;
  nav_crowd crowd{*world.mesh};
  const glm::vec3 west{5.0f, 0.0f, 8.0f};
  const glm::vec3 east{35.0f, 0.0f, 8.0f};

  nav_agent_id add(glm::vec3 at, const nav_agent_params& p = walker()) {
    const auto id = crowd.add_agent(at, p);
    EXPECT_TRUE(id);
    return id.value_or(nav_agent_id{});
  }
  bool arrives(nav_agent_id id, float seconds) {
    return run(crowd, seconds, [&] { return crowd.path_status(id) == nav_path_status::arrived; });
  }
};

TEST_F(NavCrowd, WalksAroundTheObstacleAndArrives) {
  const nav_agent_id id = add(west);
  ASSERT_TRUE(crowd.set_destination(id, east));
  EXPECT_EQ(crowd.path_status(id), nav_path_status::pending);
  bool entered = false;
  float max_z = 0.0f;
  std::optional<float> first_remaining;
  const bool arrived = run(
      crowd, 30.0f, [&] { return crowd.path_status(id) == nav_path_status::arrived; },
      [&] {
        const glm::vec3 p = *crowd.position(id);
        entered = entered || in_wall(p);
        max_z = std::max(max_z, p.z);
        if (!first_remaining) first_remaining = crowd.remaining_distance(id);
        EXPECT_LE(p.z, 20.0f + 1e-3f);  // ground only: never onto the water
      });
  ASSERT_TRUE(arrived);
  EXPECT_FALSE(entered);
  EXPECT_GT(max_z, 15.0f);  // went round the open end of the wall
  ASSERT_TRUE(first_remaining);
  EXPECT_GT(*first_remaining, 33.0f);
  EXPECT_LT(flat_distance(*crowd.position(id), east), 0.2f);
  EXPECT_LT(*crowd.remaining_distance(id), 0.2f);
  // Auto braking: it halts where it arrived instead of overshooting.
  run(crowd, 1.0f, [] { return false; });
  EXPECT_LT(flat_distance(*crowd.position(id), east), 0.2f);
  EXPECT_LT(glm::length(*crowd.velocity(id)), 0.05f);
}

TEST_F(NavCrowd, ArrivalHonoursStoppingDistanceAndBraking) {
  struct arrival {
    const char* what;
    float stopping_distance;
    bool auto_braking;
    float min_speed_on_arrival, max_speed_on_arrival;
    float min_rest, max_rest;  // from the destination once settled
  };
  const arrival cases[] = {
      {"braking halts at the goal", 0.0f, true, 0.0f, 1.5f, 0.0f, 0.2f},
      {"braking halts at the stopping distance", 3.0f, true, 0.0f, 1.5f, 2.8f, 3.2f},
      {"no braking arrives at full speed and coasts on", 3.0f, false, 3.9f, 4.1f, 1.0f, 2.6f},
  };
  const glm::vec3 from{22.0f, 0.0f, 4.0f}, to{38.0f, 0.0f, 4.0f};  // east of the wall, straight
  for (const arrival& c : cases) {
    SCOPED_TRACE(c.what);
    nav_agent_params p = walker();
    p.stopping_distance = c.stopping_distance;
    p.auto_braking = c.auto_braking;
    const nav_agent_id id = add(from, p);
    ASSERT_TRUE(crowd.set_destination(id, to));
    ASSERT_TRUE(arrives(id, 10.0f));
    const float speed = glm::length(*crowd.velocity(id));
    EXPECT_GE(speed, c.min_speed_on_arrival);
    EXPECT_LE(speed, c.max_speed_on_arrival);
    run(crowd, 2.0f, [] { return false; });
    EXPECT_LT(glm::length(*crowd.velocity(id)), 0.01f);
    const float rest = flat_distance(*crowd.position(id), to);
    EXPECT_GE(rest, c.min_rest);
    EXPECT_LE(rest, c.max_rest);
    EXPECT_EQ(crowd.path_status(id), nav_path_status::arrived);
    crowd.remove_agent(id);
  }
}

TEST_F(NavCrowd, StopBrakesAndKeepsTheDestinationThenResumeArrives) {
  const nav_agent_id id = add(west);
  ASSERT_TRUE(crowd.set_destination(id, east));
  run(crowd, 2.0f, [] { return false; });
  ASSERT_GT(glm::length(*crowd.velocity(id)), 3.0f);

  ASSERT_TRUE(crowd.stop(id));
  EXPECT_TRUE(crowd.is_stopped(id));
  run(crowd, 1.0f, [] { return false; });
  const glm::vec3 halted = *crowd.position(id);
  EXPECT_LT(glm::length(*crowd.velocity(id)), 0.01f);
  run(crowd, 1.0f, [] { return false; });
  EXPECT_LT(flat_distance(*crowd.position(id), halted), 0.01f);
  ASSERT_TRUE(crowd.destination(id));
  EXPECT_LT(flat_distance(*crowd.destination(id), east), 0.01f);
  EXPECT_NE(crowd.path_status(id), nav_path_status::arrived);

  ASSERT_TRUE(crowd.resume(id));
  EXPECT_FALSE(crowd.is_stopped(id));
  EXPECT_TRUE(arrives(id, 30.0f));
}

TEST_F(NavCrowd, WarpPlacesTheAgentAndItPathsFromThere) {
  const nav_agent_id id = add(west);
  ASSERT_TRUE(crowd.set_destination(id, east));
  run(crowd, 1.0f, [] { return false; });

  // Past the wall already: from here the way east is straight.
  const glm::vec3 there{28.0f, 0.0f, 8.0f};
  ASSERT_TRUE(crowd.warp(id, there));
  EXPECT_LT(flat_distance(*crowd.position(id), there), 1e-3f);
  EXPECT_EQ(glm::length(*crowd.velocity(id)), 0.0f);
  EXPECT_TRUE(crowd.contains(id));
  run(crowd, 0.2f, [] { return false; });
  EXPECT_LT(flat_distance(*crowd.position(id), there), 1.0f);  // no jump back along the old path
  EXPECT_NEAR(*crowd.remaining_distance(id), flat_distance(*crowd.position(id), east), 0.1f);
  EXPECT_TRUE(arrives(id, 4.0f));

  EXPECT_FALSE(crowd.warp(id, {100.0f, 0.0f, 100.0f}));  // off the mesh
}

TEST_F(NavCrowd, ZeroRadiusFreezesNoAgent) {
  nav_agent_params wreck = walker();
  wreck.radius = 0.0f;
  const nav_agent_id a = add(west, wreck);
  const nav_agent_id b = add(west + glm::vec3{0.0f, 0.0f, 2.0f});
  const nav_agent_id c = add({10.0f, 0.0f, 17.0f});
  ASSERT_TRUE(crowd.set_destination(a, east));
  ASSERT_TRUE(crowd.set_destination(b, east + glm::vec3{0.0f, 0.0f, 2.0f}));
  ASSERT_TRUE(crowd.set_destination(c, {30.0f, 0.0f, 17.0f}));
  run(crowd, 2.0f, [] { return false; });
  // A ship dying mid-voyage drops to zero radius.
  ASSERT_TRUE(crowd.set_radius(c, 0.0f));
  EXPECT_EQ(crowd.params(c)->radius, 0.0f);
  const bool all = run(crowd, 30.0f, [&] {
    for (nav_agent_id id : {a, b, c}) {
      const glm::vec3 p = *crowd.position(id);
      if (!std::isfinite(p.x) || !std::isfinite(p.z)) return false;
      if (crowd.path_status(id) != nav_path_status::arrived) return false;
    }
    return true;
  });
  EXPECT_TRUE(all);
}

TEST_F(NavCrowd, AgentsAvoidEachOther) {
  // Head-on along the same line: without avoidance they would meet at the middle.
  const glm::vec3 south_w{22.0f, 0.0f, 4.0f}, south_e{38.0f, 0.0f, 4.0f};
  const nav_agent_id a = add(south_w);
  const nav_agent_id b = add(south_e);
  ASSERT_TRUE(crowd.set_destination(a, south_e));
  ASSERT_TRUE(crowd.set_destination(b, south_w));
  float closest = 100.0f;
  const bool both = run(
      crowd, 20.0f,
      [&] {
        return crowd.path_status(a) == nav_path_status::arrived &&
               crowd.path_status(b) == nav_path_status::arrived;
      },
      [&] { closest = std::min(closest, flat_distance(*crowd.position(a), *crowd.position(b))); });
  EXPECT_TRUE(both);
  EXPECT_GT(closest, 0.8f);  // two radii of 0.5, allowing a little squeeze
}

TEST_F(NavCrowd, ObstacleSwitchedOffMidWalkShortensTheWay) {
  const nav_agent_id id = add(west);
  ASSERT_TRUE(crowd.set_destination(id, east));
  run(crowd, 1.0f, [] { return false; });
  const float before = *crowd.remaining_distance(id);
  ASSERT_TRUE(world.mesh->set_obstacle_enabled(world.wall, false));
  crowd.update(step);
  run(crowd, 1.0f, [&] { return crowd.path_status(id) == nav_path_status::moving; });
  const float after = *crowd.remaining_distance(id);
  EXPECT_LT(after, before - 3.0f);
  EXPECT_NEAR(after, flat_distance(*crowd.position(id), east), 0.5f);
  EXPECT_TRUE(arrives(id, 10.0f));
}

TEST_F(NavCrowd, ObstacleSwitchedOnMidWalkIsWalkedAround) {
  ASSERT_TRUE(world.mesh->set_obstacle_enabled(world.wall, false));
  const nav_agent_id id = add(west);
  ASSERT_TRUE(crowd.set_destination(id, east));
  run(crowd, 1.0f, [] { return false; });
  ASSERT_LT(crowd.position(id)->x, 17.0f);  // still short of the wall
  ASSERT_TRUE(world.mesh->set_obstacle_enabled(world.wall, true));
  bool entered = false;
  EXPECT_TRUE(run(
      crowd, 30.0f, [&] { return crowd.path_status(id) == nav_path_status::arrived; },
      [&] { entered = entered || in_wall(*crowd.position(id)); }));
  EXPECT_FALSE(entered);
}

TEST_F(NavCrowd, DestinationsAndAgentsOffTheirAreasAreRefused) {
  EXPECT_FALSE(crowd.add_agent({100.0f, 0.0f, 100.0f}, walker()));
  nav_agent_params unknown = walker();
  unknown.areas = {"lava"};
  EXPECT_FALSE(crowd.add_agent(west, unknown));

  const nav_agent_id id = add(west);
  EXPECT_FALSE(crowd.set_destination(id, {20.0f, 0.0f, 24.0f}));  // water, agent walks ground
  EXPECT_EQ(crowd.path_status(id), nav_path_status::none);

  nav_agent_params ship = walker();
  ship.areas = {"water"};
  EXPECT_FALSE(crowd.add_agent(west, ship));
  const auto boat = crowd.add_agent({2.0f, 0.0f, 23.0f}, ship);
  ASSERT_TRUE(boat);
  // A target on the ground snaps to the nearest water.
  ASSERT_TRUE(crowd.set_destination(*boat, {38.0f, 0.0f, 19.0f}));
  EXPECT_GE(crowd.destination(*boat)->z, 20.0f - 1e-3f);
  bool ashore = false;
  EXPECT_TRUE(run(
      crowd, 20.0f, [&] { return crowd.path_status(*boat) == nav_path_status::arrived; },
      [&] { ashore = ashore || crowd.position(*boat)->z < 20.0f - 1e-3f; }));
  EXPECT_FALSE(ashore);
}

TEST_F(NavCrowd, IdsStayStableAcrossRemovals) {
  const nav_agent_id a = add(west);
  const nav_agent_id b = add(east);
  ASSERT_TRUE(crowd.remove_agent(a));
  EXPECT_FALSE(crowd.contains(a));
  EXPECT_FALSE(crowd.remove_agent(a));
  EXPECT_FALSE(crowd.position(a));
  const nav_agent_id c = add(west);  // may reuse a's Detour slot, never its id
  EXPECT_NE(c, a);
  EXPECT_LT(flat_distance(*crowd.position(b), east), 1e-3f);
  EXPECT_LT(flat_distance(*crowd.position(c), west), 1e-3f);
  EXPECT_EQ(crowd.agent_count(), 2u);
}

TEST_F(NavCrowd, SpeedChangesTakeEffect) {
  const nav_agent_id id = add(west);
  ASSERT_TRUE(crowd.set_destination(id, east));
  run(crowd, 1.5f, [] { return false; });
  EXPECT_NEAR(glm::length(*crowd.velocity(id)), 4.0f, 0.1f);
  ASSERT_TRUE(crowd.set_speed(id, 1.0f));
  run(crowd, 1.0f, [] { return false; });
  EXPECT_NEAR(glm::length(*crowd.velocity(id)), 1.0f, 0.1f);
  EXPECT_EQ(crowd.params(id)->speed, 1.0f);
}

// Local steering switches per agent between straight walking, sampled avoidance and crowd
// separation; whatever it picks, walkers must get where they are going without passing
// through each other or through one that stands still.
struct steering_case {
  const char* name;
  struct mover {
    glm::vec3 from;
    std::optional<glm::vec3> to;  // none: it stands where it was put
    float speed = 4.0f;
    float radius = 0.5f;
  };
  std::vector<mover> movers;
  float seconds;
};

std::vector<steering_case> steering_cases() {
  std::vector<steering_case> out;
  out.push_back({"past one standing in the way",
                 {{{24.0f, 0.0f, 10.0f}, glm::vec3{38.0f, 0.0f, 10.0f}}, {{31.0f, 0.0f, 10.0f}, std::nullopt}},
                 10.0f});
  out.push_back({"slowly past a large one standing in the way",
                 {{{24.0f, 0.0f, 10.0f}, glm::vec3{38.0f, 0.0f, 10.0f}, 1.0f},
                  {{31.0f, 0.0f, 10.0f}, std::nullopt, 0.0f, 2.0f}},
                 25.0f});
  out.push_back({"overtaking a slow one on its line",
                 {{{22.5f, 0.0f, 10.0f}, glm::vec3{38.0f, 0.0f, 10.0f}, 4.0f},
                  {{25.0f, 0.0f, 10.0f}, glm::vec3{39.0f, 0.0f, 10.0f}, 1.0f}},
                 20.0f});
  steering_case groups{"two groups through each other", {}, 30.0f};
  for (int i = 0; i < 6; ++i) {
    const float z = 6.0f + 1.5f * static_cast<float>(i);
    groups.movers.push_back({{23.0f, 0.0f, z}, glm::vec3{38.0f, 0.0f, z}});
    groups.movers.push_back({{38.0f, 0.0f, z}, glm::vec3{23.0f, 0.0f, z}});
  }
  out.push_back(groups);
  return out;
}

TEST(NavCrowdSteering, WalkersArriveWithoutPassingThroughOthers) {
  walled_field world;
  for (const steering_case& c : steering_cases()) {
    SCOPED_TRACE(c.name);
    nav_crowd crowd(*world.mesh);
    std::vector<nav_agent_id> ids, walkers;
    std::vector<float> radii;
    for (const auto& m : c.movers) {
      nav_agent_params p = walker();
      p.speed = m.speed;
      p.radius = m.radius;
      ids.push_back(*crowd.add_agent(m.from, p));
      radii.push_back(m.radius);
      if (m.to) {
        ASSERT_TRUE(crowd.set_destination(ids.back(), *m.to));
        walkers.push_back(ids.back());
      }
    }
    float closest = 100.0f;  // the smallest gap between two agents' edges
    const bool all = run(
        crowd, c.seconds,
        [&] {
          return std::all_of(walkers.begin(), walkers.end(), [&](nav_agent_id id) {
            return crowd.path_status(id) == nav_path_status::arrived;
          });
        },
        [&] {
          for (std::size_t i = 0; i < ids.size(); ++i)
            for (std::size_t j = i + 1; j < ids.size(); ++j)
              closest = std::min(closest, flat_distance(*crowd.position(ids[i]), *crowd.position(ids[j])) -
                                              radii[i] - radii[j]);
        });
    EXPECT_TRUE(all);
    EXPECT_GT(closest, -0.3f);  // allowing a squeeze in a crowd
  }
}

// Agents that may share a route, in cases of what happens to them on the way.
struct route_case {
  const char* name;
  std::vector<glm::vec3> goals;  // one agent each, all setting out from the west side
  // Called once, a second into the walk.
  std::function<void(nav_crowd&, const std::vector<nav_agent_id>&)> midway;
  // Whether it still walks the shared route at the goal; none where the walls near its way
  // may or may not have handed it over.
  std::optional<bool> stays_on_route;
};

std::vector<route_case> route_cases() {
  const glm::vec3 east{35.0f, 0.0f, 8.0f};
  const glm::vec3 open{16.0f, 0.0f, 9.0f};  // short of the wall
  return {
      {"two side by side share the way across open ground", {open, open + glm::vec3{0, 0, 1.5f}}, {}, true},
      {"two round the wall", {east, east + glm::vec3{0, 0, 1.5f}}, {}, std::nullopt},
      {"stops, stands, then goes on",
       {open},
       [](nav_crowd& c, const std::vector<nav_agent_id>& ids) {
         c.stop(ids[0]);
         run(c, 2.0f, [] { return false; });
         EXPECT_LT(glm::length(*c.velocity(ids[0])), 0.05f);
         EXPECT_EQ(c.path_status(ids[0]), nav_path_status::moving);
         c.resume(ids[0]);
       },
       true},
      {"warped, the crowd walks it on",
       {east},
       [](nav_crowd& c, const std::vector<nav_agent_id>& ids) { c.warp(ids[0], {10.0f, 0.0f, 17.0f}); },
       false},
      {"switched to other areas, the crowd walks it on",
       {east},
       [](nav_crowd& c, const std::vector<nav_agent_id>& ids) {
         nav_agent_params p = *c.params(ids[0]);
         p.areas = {"ground", "water"};
         c.set_params(ids[0], p);
       },
       false},
  };
}

TEST(NavCrowdSharedRoute, WalksToTheGoalAndHandsOverWhenItMust) {
  walled_field world;
  for (const route_case& c : route_cases()) {
    SCOPED_TRACE(c.name);
    nav_crowd crowd(*world.mesh);
    std::vector<nav_agent_id> ids;
    for (std::size_t i = 0; i < c.goals.size(); ++i) {
      nav_agent_params p = walker();
      p.shared_route = true;
      ids.push_back(*crowd.add_agent({5.0f, 0.0f, 8.0f + 1.5f * float(i)}, p));
      ASSERT_TRUE(crowd.set_destination(ids.back(), c.goals[i]));
      EXPECT_TRUE(crowd.on_shared_route(ids.back()));
    }
    bool entered = false;
    float closest = 100.0f;
    const auto all_arrived = [&] {
      return std::all_of(ids.begin(), ids.end(),
                         [&](nav_agent_id id) { return crowd.path_status(id) == nav_path_status::arrived; });
    };
    const auto watch = [&] {
      for (std::size_t i = 0; i < ids.size(); ++i) {
        entered = entered || in_wall(*crowd.position(ids[i]));
        EXPECT_LE(crowd.position(ids[i])->z, 20.0f + 1e-3f);
        for (std::size_t j = i + 1; j < ids.size(); ++j)
          closest = std::min(closest, flat_distance(*crowd.position(ids[i]), *crowd.position(ids[j])) - 1.0f);
      }
    };
    run(crowd, 1.0f, [] { return false; }, watch);
    if (c.midway) c.midway(crowd, ids);
    ASSERT_TRUE(run(crowd, 30.0f, all_arrived, watch));
    EXPECT_FALSE(entered);
    EXPECT_GT(closest, -0.1f);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (c.stays_on_route) EXPECT_EQ(crowd.on_shared_route(ids[i]), *c.stays_on_route);
      EXPECT_LT(flat_distance(*crowd.position(ids[i]), c.goals[i]), 0.3f);
    }
    // It brakes to a halt where it arrived.
    run(crowd, 1.0f, [] { return false; });
    for (std::size_t i = 0; i < ids.size(); ++i) {
      EXPECT_LT(glm::length(*crowd.velocity(ids[i])), 0.05f);
      EXPECT_LT(*crowd.remaining_distance(ids[i]), 0.3f);
    }
  }
}

TEST(NavCrowdDeterminism, SameInputsGiveSamePositions) {
  walled_field world;
  const auto simulate = [&] {
    nav_crowd crowd(*world.mesh);
    std::vector<nav_agent_id> ids;
    for (int i = 0; i < 12; ++i) {
      const float z = 2.0f + static_cast<float>(i);
      ids.push_back(*crowd.add_agent({3.0f, 0.0f, z}, walker()));
      crowd.set_destination(ids.back(), {37.0f, 0.0f, 16.0f - static_cast<float>(i)});
    }
    for (int i = 0; i < 300; ++i) crowd.update(step);
    std::vector<glm::vec3> out;
    for (nav_agent_id id : ids) out.push_back(*crowd.position(id));
    return out;
  };
  const auto first = simulate();
  const auto second = simulate();
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i], second[i]) << "agent " << i;
  }
}

// The crowd's neighbour grid is laid out by cell over the agents' span, or sorted and searched
// when they are scattered far wider than their number; either way the walkers near by must
// see the same neighbours in the same order. Agents standing at the far corners of a wide field
// switch the layout and are nobody's neighbour.
TEST(NavCrowdDeterminism, FarOffAgentsChangeNothingNearBy) {
  nav_build_settings coarse;
  coarse.cell_size = 1.0f;
  nav_mesh_builder b(coarse);
  nav_test::add_quad(b, {0.0f, 0.0f}, {300.0f, 300.0f}, 0.0f, "ground");
  const auto mesh = b.build();
  ASSERT_TRUE(mesh);
  const auto simulate = [&](bool far_off) {
    nav_crowd crowd(*mesh);
    std::vector<nav_agent_id> ids;
    for (int i = 0; i < 12; ++i) {
      // Two files meeting head-on, every other walker on a shared route.
      nav_agent_params p = walker();
      p.shared_route = i % 2 == 0;
      const bool west = i < 6;
      const float z = 140.0f + static_cast<float>(i % 6) * 1.2f;
      ids.push_back(*crowd.add_agent({west ? 130.0f : 170.0f, 0.0f, z}, p));
      crowd.set_destination(ids.back(), {west ? 170.0f : 130.0f, 0.0f, z + 0.6f});
    }
    if (far_off)
      for (const glm::vec3 corner : {glm::vec3{5, 0, 5}, glm::vec3{295, 0, 295}, glm::vec3{5, 0, 295}})
        crowd.add_agent(corner, walker());
    for (int i = 0; i < 900; ++i) crowd.update(step);
    std::vector<glm::vec3> out;
    for (nav_agent_id id : ids) out.push_back(*crowd.position(id));
    return out;
  };
  const auto alone = simulate(false);
  const auto with_far_off = simulate(true);
  for (std::size_t i = 0; i < alone.size(); ++i) {
    EXPECT_EQ(alone[i], with_far_off[i]) << "agent " << i;
    // They met and got past each other, so each one had neighbours on the way.
    EXPECT_TRUE(i < 6 ? alone[i].x > 165.0f : alone[i].x < 135.0f) << "agent " << i << " at " << alone[i].x;
  }
}

// Adds and removes agents in rounds; the crowd makes room as it fills, and only then.
struct capacity_case {
  const char* name;
  int initial_agents;
  int max_agents;
  struct round {
    int add;
    int remove;  // the oldest first, leaving gaps among the slots
  };
  std::vector<round> rounds;
  std::size_t capacity;  // at the end
  int refused;           // adds refused on the way
};

TEST(NavCrowdCapacity, GrowsOnlyWhenFullAndNoFurtherThanItsLimit) {
  walled_field world;
  std::vector<capacity_case::round> churn{{32, 16}};
  for (int i = 0; i < 20; ++i) churn.push_back({16, 16});
  const int no_limit = nav_crowd_settings{}.max_agents;
  const std::vector<capacity_case> cases{
      {"a few dozen coming and going stay in the first room", 32, no_limit, churn, 32, 0},
      {"one more than the room doubles it", 8, no_limit, {{9, 0}}, 16, 0},
      {"doubling on as it fills", 4, no_limit, {{100, 0}}, 128, 0},
      {"a freed slot is taken before the room grows", 8, no_limit, {{8, 3}, {3, 0}}, 8, 0},
      {"no further than its limit", 4, 6, {{7, 1}, {1, 0}}, 6, 1},
  };
  for (const capacity_case& c : cases) {
    SCOPED_TRACE(c.name);
    nav_crowd crowd(*world.mesh, nav_crowd_settings{.initial_agents = c.initial_agents, .max_agents = c.max_agents});
    std::vector<nav_agent_id> ids;
    int added = 0, refused = 0;
    for (const auto& r : c.rounds) {
      for (int i = 0; i < r.add; ++i, ++added) {
        const glm::vec3 at{2.0f + 2.0f * float(added % 8), 0.0f, 2.0f + 2.0f * float(added / 8 % 8)};
        if (const auto id = crowd.add_agent(at, walker())) ids.push_back(*id);
        else ++refused;
      }
      for (int i = 0; i < r.remove; ++i) {
        EXPECT_TRUE(crowd.remove_agent(ids.front()));
        ids.erase(ids.begin());
      }
    }
    EXPECT_EQ(crowd.capacity(), c.capacity);
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(crowd.agent_count(), ids.size());
    for (nav_agent_id id : ids) EXPECT_TRUE(crowd.contains(id));
  }
}

// Where every agent stands and what it is doing, as the interface shows it.
struct agent_view {
  glm::vec3 position, velocity;
  std::optional<glm::vec3> destination;
  nav_path_status status;
  bool stopped, on_route;
  float speed, radius;
  friend bool operator==(const agent_view&, const agent_view&) = default;
};

agent_view view(const nav_crowd& crowd, nav_agent_id id) {
  const nav_agent_params p = *crowd.params(id);
  return {*crowd.position(id), *crowd.velocity(id), crowd.destination(id), crowd.path_status(id),
          crowd.is_stopped(id),  crowd.on_shared_route(id), p.speed, p.radius};
}

// West to east across the walled field, round the wall: every other one may share a route, and
// every seventh has a wreck's radius of 0.
nav_agent_params growth_walker(int i) {
  nav_agent_params p = walker();
  p.shared_route = i % 2 == 0;
  if (i % 7 == 3) p.radius = 0.0f;
  return p;
}
glm::vec3 growth_start(int i) { return {3.0f + 2.0f * float(i % 4), 0.0f, 2.0f + 2.0f * float(i / 4 % 8)}; }
// The first to come take the farthest goals, so that none stands in the way of those after it.
glm::vec3 growth_goal(int i) { return {37.0f - 2.0f * float(i / 8 % 4), 0.0f, 3.0f + 2.0f * float(i % 8)}; }

// A crowd that fills up moves into a larger one between two updates: every agent keeps its place,
// velocity, way and parameters there, and walks on exactly as in a crowd that had the room from
// the start (path searches that are under way when it grows are searched again, so the waves
// come once those are done).
TEST(NavCrowdCapacity, AgentsWalkOnAfterGrowthAsInACrowdThatHadTheRoom) {
  walled_field world;
  nav_crowd grown(*world.mesh, nav_crowd_settings{.initial_agents = 4});
  nav_crowd roomy(*world.mesh, nav_crowd_settings{.initial_agents = 64});
  std::vector<nav_agent_id> ids;  // the same in both crowds: ids are handed out in order
  const auto same = [&]() -> testing::AssertionResult {
    for (std::size_t i = 0; i < ids.size(); ++i)
      if (!(view(grown, ids[i]) == view(roomy, ids[i]))) return testing::AssertionFailure() << "agent " << i;
    return testing::AssertionSuccess();
  };
  const auto steps = [&](float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / step); ++i) {
      grown.update(step);
      roomy.update(step);
      ASSERT_TRUE(same()) << "after " << i << " steps";
    }
  };
  const int waves[] = {4, 4, 8, 16};  // the first fills the room, each later one doubles it
  constexpr int held = 29;            // stopped from the start until all have come
  std::vector<std::size_t> capacities;
  for (const int wave : waves) {
    for (const nav_agent_id id : ids)
      if (!grown.is_stopped(id)) ASSERT_NE(grown.path_status(id), nav_path_status::pending);
    const std::vector<agent_view> before = [&] {
      std::vector<agent_view> v;
      for (nav_agent_id id : ids) v.push_back(view(grown, id));
      return v;
    }();
    for (int k = 0; k < wave; ++k) {
      const int i = static_cast<int>(ids.size());
      const auto a = grown.add_agent(growth_start(i), growth_walker(i));
      const auto b = roomy.add_agent(growth_start(i), growth_walker(i));
      ASSERT_TRUE(a && b && *a == *b);
      ids.push_back(*a);
      grown.set_destination(*a, growth_goal(i));
      roomy.set_destination(*b, growth_goal(i));
      if (i == held) {
        grown.stop(*a);
        roomy.stop(*b);
      }
    }
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(view(grown, ids[i]), before[i]) << "agent " << i;
    ASSERT_TRUE(same());
    capacities.push_back(grown.capacity());
    steps(3.0f);
  }
  EXPECT_EQ(capacities, (std::vector<std::size_t>{4, 8, 16, 32}));
  EXPECT_EQ(roomy.capacity(), 64u);
  grown.resume(ids[held]);
  roomy.resume(ids[held]);
  const auto all_arrived = [&] {
    return std::all_of(ids.begin(), ids.end(),
                       [&](nav_agent_id id) { return grown.path_status(id) == nav_path_status::arrived; });
  };
  for (int i = 0; i < static_cast<int>(60.0f / step) && !all_arrived(); ++i) {
    grown.update(step);
    roomy.update(step);
    ASSERT_TRUE(same()) << "after " << i << " steps";
  }
  EXPECT_TRUE(all_arrived());
  for (std::size_t i = 0; i < ids.size(); ++i)
    EXPECT_LT(flat_distance(*grown.position(ids[i]), growth_goal(static_cast<int>(i))), 0.3f) << "agent " << i;
}

// The crowd fills with the long paths of its agents across the battlefield still being searched,
// and grows: none is lost or moved by it, and all get where they are going.
TEST(NavCrowdCapacity, GrowsWhileSearchesAreUnderWayAndLosesNoAgent) {
  nav_test::battlefield world;
  constexpr int room = 16;
  nav_crowd crowd(*world.mesh, nav_crowd_settings{.initial_agents = room});
  const auto start = [](int i) { return glm::vec3{2.0f + 1.5f * float(i % 4), 0.0f, 4.0f + 2.0f * float(i / 4)}; };
  const auto goal = [](int i) { return glm::vec3{136.0f - 3.0f * float(i % 4), 0.0f, 60.0f - 2.5f * float(i / 4)}; };
  std::vector<nav_agent_id> ids;
  const auto add = [&] {
    const int i = static_cast<int>(ids.size());
    const auto id = crowd.add_agent(start(i), growth_walker(i));
    ASSERT_TRUE(id);
    ids.push_back(*id);
    ASSERT_TRUE(crowd.set_destination(*id, goal(i)));
  };
  for (int i = 0; i < room; ++i) add();
  crowd.update(step);
  const auto searching = std::count_if(ids.begin(), ids.end(), [&](nav_agent_id id) {
    return crowd.path_status(id) == nav_path_status::pending;
  });
  ASSERT_GT(searching, 0);
  std::vector<agent_view> before;
  for (nav_agent_id id : ids) before.push_back(view(crowd, id));
  add();
  EXPECT_EQ(crowd.capacity(), 2u * room);
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(view(crowd, ids[i]), before[i]) << "agent " << i;
  while (ids.size() < 2 * room) add();
  EXPECT_EQ(crowd.agent_count(), ids.size());
  const bool arrived = run(crowd, 80.0f, [&] {
    return std::all_of(ids.begin(), ids.end(),
                       [&](nav_agent_id id) { return crowd.path_status(id) == nav_path_status::arrived; });
  });
  EXPECT_TRUE(arrived);
  for (std::size_t i = 0; i < ids.size(); ++i)
    EXPECT_LT(flat_distance(*crowd.position(ids[i]), goal(static_cast<int>(i))), 0.3f) << "agent " << i;
}

}  // namespace
}  // namespace engine
