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

}  // namespace engine
