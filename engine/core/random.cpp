#include "engine/core/random.hpp"

namespace engine {

namespace {
uint64_t splitmix64(uint64_t& x) {
  uint64_t z = (x += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void rng::reseed(uint64_t seed) {
  for (auto& s : s_) s = splitmix64(seed);
}

uint64_t rng::next_u64() {
  const uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

int rng::range(int a, int b) {
  if (b <= a) return a;
  const uint64_t span = uint64_t(int64_t(b) - int64_t(a));
  // Rejection keeps every value equally likely.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  uint64_t r;
  do r = next_u64();
  while (r >= limit);
  return int(int64_t(a) + int64_t(r % span));
}

double rng::unit() {
  // 53 random bits over 2^53 - 1 reaches 1.0 exactly, so both ends are included.
  return double(next_u64() >> 11) / double((uint64_t(1) << 53) - 1);
}

float rng::range(float a, float b) {
  float v = float(double(a) + (double(b) - double(a)) * unit());
  // Rounding to float may step just outside the range.
  float lo = a < b ? a : b, hi = a < b ? b : a;
  return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace engine
