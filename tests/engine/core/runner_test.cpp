/*
 * Runs a world through run_frames with and without a stop signal, and checks the frame count, the
 * reported signal and the handlers left behind. A small system raises the signal from inside the
 * run, and the test's own handler counts calls that should not reach it.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "engine/core/runner.hpp"
#include "engine/core/world.hpp"

using namespace engine;

namespace {

// Sends the process a signal at the end of one frame, as an operator would mid-run.
struct signal_at : system {
  world& w;
  uint64_t frame;
  int sig;
  signal_at(world& w, uint64_t frame, int sig) : w(w), frame(frame), sig(sig) {}
  void on_end_frame() override {
    // raise() returns after the handler has run, so the stop is already requested when frame 5
    // ends; a sig of 0 sends nothing.
    if (sig && w.clock().frame() == frame) std::raise(sig);
  }
};

volatile std::sig_atomic_t own_handler_calls = 0;
extern "C" void own_handler(int) { own_handler_calls = own_handler_calls + 1; }

}  // namespace

TEST(runner, a_stop_signal_ends_the_run_at_its_frame_and_the_old_handlers_come_back_otherwise) {
  struct row {
    int sig;
    double seconds;   // the length the run would have had
    uint64_t frames;  // run
  };
  const row rows[] = {
      {SIGTERM, 10, 5},
      {SIGINT, 10, 5},
      {0, 0.5, 30},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.sig);
    // Installed anew for each row, because a stopped run leaves SIG_DFL behind.
    std::signal(SIGTERM, own_handler);
    std::signal(SIGINT, own_handler);
    own_handler_calls = 0;
    world w;
    w.add_system<signal_at>(w, 5, r.sig);
    run_options o;
    o.seconds = r.seconds;
    EXPECT_EQ(run_frames(w, o), r.frames);
    EXPECT_EQ(stop_signal(), r.sig);
    EXPECT_EQ(own_handler_calls, 0) << "the run's own handler took the signal";
    for (int s : {SIGTERM, SIGINT}) {
      struct sigaction now {};
      // With a null new action this reads the handler without changing it.
      sigaction(s, nullptr, &now);
      if (r.sig) {
        EXPECT_EQ(now.sa_handler, SIG_DFL) << s << ": a second signal while winding down ends the process";
      } else {
        EXPECT_EQ(now.sa_handler, &own_handler) << s;
      }
    }
  }
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
}
