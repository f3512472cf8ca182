// Rank latency on a leaderboard of 1 000 000 players: the own-rank request, an upload moving a
// player, and the top rows.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "server/rank_index.hpp"

namespace {

using separ::server::board_entry;
using separ::server::rank_index;

constexpr int64_t players = 1'000'000;

std::unique_ptr<rank_index> full_board() {
  auto r = std::make_unique<rank_index>();
  std::mt19937 rng(1);
  std::vector<board_entry> all;
  all.reserve(players);
  for (int64_t uid = 1; uid <= players; ++uid)
    all.push_back({uid, std::uniform_int_distribution<int32_t>(0, 180)(rng),
                   std::uniform_int_distribution<int32_t>(0, 50000)(rng), "player"});
  r->rebuild(all);
  return r;
}

}  // namespace

// The board is built once, in main, and lent to each benchmark: building a million players
// takes longer than the benchmarks themselves.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const auto idx = full_board();
  benchmark::RegisterBenchmark("rank of one player", [&](benchmark::State& state) {
    std::mt19937 rng(2);
    for (auto _ : state) {
      const auto r = idx->find(std::uniform_int_distribution<int64_t>(1, players)(rng));
      benchmark::DoNotOptimize(r);
    }
  });
  benchmark::RegisterBenchmark("move one player", [&](benchmark::State& state) {
    std::mt19937 rng(3);
    for (auto _ : state)
      idx->upsert({std::uniform_int_distribution<int64_t>(1, players)(rng),
                   std::uniform_int_distribution<int32_t>(0, 180)(rng),
                   std::uniform_int_distribution<int32_t>(0, 50000)(rng), "player"});
  });
  benchmark::RegisterBenchmark("top ten", [&](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(idx->top(10));
  });
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
