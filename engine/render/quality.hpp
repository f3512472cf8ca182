#pragma once
#include <cstddef>

namespace engine {

// What each quality level (0 lowest .. 5 highest) turns on. Levels out of range clamp.
struct quality_settings {
  int level = 3;
  float resolution_scale = 1.0f;  // scene drawn at this fraction of the window, then scaled up
  float particle_scale = 1.0f;    // fraction of particles emitted
  bool post_effects = true;       // colour grading and vignette
  bool bloom = true;              // glow around bright and emissive pixels
  bool cloud_shadows = true;
  int msaa_samples = 0;
  std::size_t max_point_lights = 8;
};

quality_settings quality_level(int level);

// Holds the frame time near a budget by shrinking the scene's resolution before frames are
// dropped, and growing it back when there is room. The UI is drawn at the window's size
// whatever this says, so text stays sharp.
class resolution_governor {
 public:
  static constexpr float min_scale = 0.5f;
  static constexpr float step = 0.05f;
  static constexpr int frames_per_decision = 12;

  explicit resolution_governor(double budget_seconds = 1.0 / 60.0) : budget_(budget_seconds) {}

  // One frame's wall time (from one frame's start to the next); returns the scale to draw the
  // next frame at, a multiple of `step` in [min_scale, 1].
  float frame(double seconds);
  float scale() const { return scale_; }
  void reset() { *this = resolution_governor(budget_); }

 private:
  double budget_;
  double average_ = 0.0;  // over the frames since the last decision
  int frames_ = 0;
  float scale_ = 1.0f;
};

}  // namespace engine
