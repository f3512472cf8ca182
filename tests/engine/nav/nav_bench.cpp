#include <benchmark/benchmark.h>

#include <vector>

#include "tests/engine/nav/nav_test_world.hpp"

namespace engine {
namespace {

// Agents start in columns at the west edge and walk to the east edge and back, so the crowd
// stays busy however long the benchmark runs.
void BM_CrowdUpdate(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  nav_test::battlefield field;
  nav_crowd crowd(*field.mesh, nav_crowd_settings{.initial_agents = count});
  nav_agent_params params;
  params.areas = {"ground"};
  std::vector<nav_agent_id> ids;
  std::vector<glm::vec3> west, east;
  for (int i = 0; i < count; ++i) {
    const float z = 2.0f + static_cast<float>(i % 66);
    const float x = 2.0f + 1.2f * static_cast<float>(i / 66);
    west.push_back({x, 0.0f, z});
    east.push_back({138.0f - x, 0.0f, 68.0f - z});
    ids.push_back(*crowd.add_agent(west.back(), params));
    crowd.set_destination(ids.back(), east.back());
  }
  std::vector<bool> heading_east(static_cast<std::size_t>(count), true);
  // Let the path requests drain first so the figure is the steady walking cost.
  for (int i = 0; i < 120; ++i) crowd.update(1.0f / 60.0f);
  for (auto _ : state) {
    crowd.update(1.0f / 60.0f);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (crowd.path_status(ids[i]) != nav_path_status::arrived) continue;
      heading_east[i] = !heading_east[i];
      crowd.set_destination(ids[i], heading_east[i] ? east[i] : west[i]);
    }
  }
  state.counters["agents"] = count;
}
BENCHMARK(BM_CrowdUpdate)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

// Switching one obstacle alternately off and on: each iteration rebuilds its tiles.
void BM_ObstacleToggleRebuild(benchmark::State& state) {
  nav_test::battlefield field;
  const nav_obstacle_id id = field.obstacles[static_cast<std::size_t>(state.range(0))];
  bool enabled = true;
  for (auto _ : state) {
    enabled = !enabled;
    field.mesh->set_obstacle_enabled(id, enabled);
  }
}
// 0: the long wall, 2: the large cylinder.
BENCHMARK(BM_ObstacleToggleRebuild)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// Every blocker off at once, as the commander mode does once per match, from a fresh mesh.
void BM_AllObstaclesOff(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    nav_test::battlefield field;
    state.ResumeTiming();
    field.mesh->set_obstacles_enabled(field.obstacles, false);
    state.PauseTiming();
    field.mesh.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AllObstaclesOff)->Unit(benchmark::kMillisecond);

void BM_FullBuild(benchmark::State& state) {
  for (auto _ : state) {
    nav_test::battlefield field;
    benchmark::DoNotOptimize(field.mesh.get());
  }
}
BENCHMARK(BM_FullBuild)->Unit(benchmark::kMillisecond);

void BM_FindPath(benchmark::State& state) {
  nav_test::battlefield field;
  for (auto _ : state) {
    auto path = field.mesh->find_path({2.0f, 0.0f, 2.0f}, {138.0f, 0.0f, 68.0f}, {"ground"});
    benchmark::DoNotOptimize(path);
  }
}
BENCHMARK(BM_FindPath)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace engine

BENCHMARK_MAIN();
