#pragma once
// One seeded generator per run. Its algorithm (xoshiro256**, seeded through splitmix64) and its
// range mappings are our own code so that a seed replays identically on every standard library.
#include <cstdint>

namespace engine {

class rng {
public:
  explicit rng(uint64_t seed = 1) { reseed(seed); }
  void reseed(uint64_t seed);

  uint64_t next_u64();
  // Whole numbers from a to b - 1; a when b <= a.
  int range(int a, int b);
  // Real numbers from a to b, both ends included.
  float range(float a, float b);
  // [0, 1]
  double unit();

private:
  uint64_t s_[4];
};

}  // namespace engine
