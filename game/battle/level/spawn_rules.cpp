/*
 * Picks spawn points and entries without keeping state: the caller passes in the last point and
 * the generator.
 */
#include "game/battle/level/spawn_rules.hpp"

#include <vector>

namespace game {

int adjust_spawn_point(int drawn, int last, int count) {
  if (drawn != last) return drawn;
  int p = drawn;
  if (p >= 0 && p <= 2)
    p = p + 1;
  else if (p == 3)
    p = 2;
  // With 2 points, a repeated 1 moves to 2, which doesn't exist, so 1 stays.
  return p < count ? p : drawn;
}

std::optional<size_t> draw_allowed(engine::rng& r, size_t n,
                                   const std::function<bool(size_t)>& allowed) {
  std::vector<size_t> ok;
  ok.reserve(n);
  for (size_t i = 0; i < n; ++i)
    if (allowed(i)) ok.push_back(i);
  if (ok.empty()) return std::nullopt;
  return ok[size_t(r.range(0, int(ok.size())))];
}

}  // namespace game
