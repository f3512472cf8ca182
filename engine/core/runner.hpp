#pragma once
// The frame loop. Headless runs use a fixed frame time and never sleep, so a three-minute match
// simulates in well under a second and a seed replays identically; windowed runs pace frames
// in real time.
#include "engine/core/world.hpp"

namespace engine {

struct run_options {
  bool headless = true;
  double frame_time = 1.0 / 60.0;  // the fixed frame time of headless runs, the target otherwise
  double seconds = 0;              // stop after this much run time (unscaled); 0 runs until quit
  bool paced = true;               // windowed runs sleep to the frame time; a benchmark does not
};

// Returns the number of frames run. SIGTERM and SIGINT end the run at the end of the frame they
// arrive in, as a quit would, so that the caller still winds down and saves; a second one while
// it does so ends the process the usual way.
uint64_t run_frames(world& w, const run_options& opts);

// The signal that ended the last run_frames, 0 when none did.
int stop_signal();

}  // namespace engine
