#include "engine/core/runner.hpp"

#include <chrono>
#include <thread>

namespace engine {

uint64_t run_frames(world& w, const run_options& opts) {
  using clock = std::chrono::steady_clock;
  uint64_t frames = 0;
  auto last = clock::now();
  // The stop is in unscaled time: game time stands still while paused, and a paused headless
  // run must still end.
  auto done = [&] {
    return w.quit_requested() ||
           (opts.seconds > 0 && w.clock().unscaled_time() + game_clock::epsilon >= opts.seconds);
  };
  while (!done()) {
    double dt = opts.frame_time;
    if (!opts.headless) {
      if (opts.paced) std::this_thread::sleep_until(last + std::chrono::duration<double>(opts.frame_time));
      auto now = clock::now();
      dt = std::min(std::chrono::duration<double>(now - last).count(), 0.25);
      last = now;
    }
    w.frame(dt);
    ++frames;
  }
  w.events().flush();
  return frames;
}

}  // namespace engine
