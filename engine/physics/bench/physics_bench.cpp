// Fixed-step cost of the collision world with everything moving, and query cost, at the sizes
// a battle reaches. Run by hand: build-physics/engine/physics/physics_bench

#include "engine/physics/physics_world.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace engine;

struct scene {
  explicit scene(float cell_size = 4.0f) : world(world_settings{.cell_size = cell_size}) {}
  physics_world world;
  std::vector<collider_id> ids;
  std::vector<glm::vec3> position;
  std::vector<glm::vec3> velocity;
  float half_extent = 0.0f;
};

// Colliders of about one metre, one per 64 cubic metres on average, in a slab 20 m deep: a
// few neighbours each, as in a crowded engagement. A quarter are triggers.
void fill(scene& sc, int count) {
  std::mt19937 rng(1234);
  sc.half_extent = std::sqrt(static_cast<float>(count) * 64.0f / 20.0f) * 0.5f;
  std::uniform_real_distribution<float> xz(-sc.half_extent, sc.half_extent);
  std::uniform_real_distribution<float> y(0.0f, 20.0f);
  std::uniform_real_distribution<float> size(0.4f, 1.2f);
  std::uniform_real_distribution<float> speed(-8.0f, 8.0f);
  for (int k = 0; k < count; ++k) {
    collider_desc d;
    switch (k % 3) {
      case 0: d.geometry = sphere_shape{{}, size(rng)}; break;
      case 1: d.geometry = box_shape{{}, glm::vec3(size(rng), size(rng), size(rng))}; break;
      default: d.geometry = capsule_shape::from_axis({}, {1, 0, 0}, size(rng), size(rng) * 0.5f); break;
    }
    d.trigger = k % 4 == 0;
    d.user = static_cast<std::uint64_t>(k);
    const glm::vec3 p{xz(rng), y(rng), xz(rng)};
    d.placement.position = p;
    sc.ids.push_back(sc.world.add_collider(d));
    sc.position.push_back(p);
    sc.velocity.push_back({speed(rng), speed(rng) * 0.25f, speed(rng)});
  }
  sc.world.step();
}

void move(scene& sc, float dt) {
  for (std::size_t k = 0; k < sc.ids.size(); ++k) {
    glm::vec3& p = sc.position[k];
    glm::vec3& v = sc.velocity[k];
    p += v * dt;
    for (int a : {0, 2}) {
      if (std::abs(p[a]) > sc.half_extent) v[a] = -v[a];
    }
    if (p.y < 0.0f || p.y > 20.0f) v.y = -v.y;
    sc.world.set_pose(sc.ids[k], pose{p, glm::angleAxis(p.x * 0.1f, glm::vec3(0, 1, 0))});
  }
}

void bm_step(benchmark::State& state) {
  scene sc;
  fill(sc, static_cast<int>(state.range(0)));
  std::size_t events = 0;
  for (auto _ : state) {
    move(sc, 0.02f);
    events += sc.world.step().size();
  }
  state.counters["events_per_step"] =
      benchmark::Counter(static_cast<double>(events), benchmark::Counter::kAvgIterations);
}
BENCHMARK(bm_step)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

// Only the pose copy that bm_step includes, to tell the two apart.
void bm_set_poses(benchmark::State& state) {
  scene sc;
  fill(sc, static_cast<int>(state.range(0)));
  for (auto _ : state) move(sc, 0.02f);
}
BENCHMARK(bm_set_poses)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The same 2000-collider step with other cell sizes (in decimetres), to choose the default.
void bm_step_cell_size(benchmark::State& state) {
  scene sc(static_cast<float>(state.range(0)) / 10.0f);
  fill(sc, 2000);
  for (auto _ : state) {
    move(sc, 0.02f);
    benchmark::DoNotOptimize(sc.world.step().size());
  }
}
BENCHMARK(bm_step_cell_size)->Arg(20)->Arg(30)->Arg(40)->Arg(60)->Arg(80)->Unit(benchmark::kMicrosecond);

// Runs `query(world, random_xz)` on a settled scene of state.range(0) colliders and reports
// the average of what it returns as `counter`.
template <class Query>
void run_queries(benchmark::State& state, unsigned seed, const char* counter, Query query) {
  scene sc;
  fill(sc, static_cast<int>(state.range(0)));
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> xz(-sc.half_extent, sc.half_extent);
  const auto random_xz = [&] { return glm::vec2(xz(rng), xz(rng)); };
  double total = 0.0;
  for (auto _ : state) total += static_cast<double>(query(sc.world, random_xz));
  state.counters[counter] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
}

void bm_overlap_sphere(benchmark::State& state) {
  run_queries(state, 99, "hits_per_query", [](const physics_world& w, auto random_xz) {
    const glm::vec2 p = random_xz();
    return w.overlap_sphere({p.x, 10.0f, p.y}, 6.0f, all_layers, true).size();
  });
}
BENCHMARK(bm_overlap_sphere)->Arg(100)->Arg(500)->Arg(2000);

void bm_raycast(benchmark::State& state) {
  run_queries(state, 7, "hit_rate", [](const physics_world& w, auto random_xz) {
    // From above the slab, slanting down into it, as a camera ray does.
    const glm::vec2 a = random_xz();
    const glm::vec2 b = random_xz();
    const glm::vec3 from{a.x, 40.0f, a.y};
    const glm::vec3 to{b.x, 0.0f, b.y};
    return w.raycast(from, to - from, 200.0f, all_layers, true).has_value() ? 1 : 0;
  });
}
BENCHMARK(bm_raycast)->Arg(100)->Arg(500)->Arg(2000);

}  // namespace

BENCHMARK_MAIN();
