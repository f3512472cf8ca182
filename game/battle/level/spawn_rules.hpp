#pragma once
// The pure parts of a spawn turn, kept apart so that their rules can be checked alone.
#include <cstddef>
#include <functional>
#include <optional>

#include "engine/core/random.hpp"

namespace game {

// The spawn-point repeat rule: a draw that repeats the last point moves to the next one (0, 1
// and 2 go up by one; 3 goes down to 2; larger points stay). A moved point outside the `count`
// points keeps the draw.
int adjust_spawn_point(int drawn, int last, int count);

// Draws uniformly among the `n` entries that `allowed` accepts: the same distribution as
// drawing again until an allowed one comes up, but it ends. Nothing when none is allowed.
std::optional<size_t> draw_allowed(engine::rng& r, size_t n,
                                   const std::function<bool(size_t)>& allowed);

}  // namespace game
