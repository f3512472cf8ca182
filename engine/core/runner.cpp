#include "engine/core/runner.hpp"

#include <signal.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace engine {

namespace {

volatile std::sig_atomic_t caught = 0;

extern "C" void on_stop_signal(int sig) { caught = sig; }

// Catches SIGTERM and SIGINT for the length of a run. The handlers of the audio and window
// layers turn them into a quit event that only a window's event pump reads, so a headless run
// never heard them; ours reach every run. The old handlers come back when the run ends of its
// own accord; after a signal both go to the defaults, so a second one stops the winding down
// at once.
class stop_signals {
public:
  stop_signals() {
    caught = 0;
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    for (int i = 0; i < 2; ++i) sigaction(signals_[i], &sa, &old_[i]);
  }
  ~stop_signals() {
    for (int i = 0; i < 2; ++i) {
      if (caught) std::signal(signals_[i], SIG_DFL);
      else sigaction(signals_[i], &old_[i], nullptr);
    }
  }
  stop_signals(const stop_signals&) = delete;
  stop_signals& operator=(const stop_signals&) = delete;

private:
  static constexpr int signals_[2] = {SIGTERM, SIGINT};
  struct sigaction old_[2];
};

}  // namespace

int stop_signal() { return caught; }

uint64_t run_frames(world& w, const run_options& opts) {
  using clock = std::chrono::steady_clock;
  stop_signals signals;
  uint64_t frames = 0;
  auto last = clock::now();
  // The stop is in unscaled time: game time stands still while paused, and a paused headless
  // run must still end.
  auto done = [&] {
    return caught != 0 || w.quit_requested() ||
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
