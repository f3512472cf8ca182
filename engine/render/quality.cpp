#include "engine/render/quality.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {

quality_settings quality_level(int level) {
  // Software rasterisers and small phones are fill-rate bound, so the low levels buy
  // speed with resolution first and effects second. Past two samples, multisampling costs a
  // software rasteriser about as much again as the rest of the frame for edges few notice.
  static constexpr std::array<quality_settings, 6> table{{
      {0, 0.5f, 0.25f, false, false, false, 0, 2},
      {1, 0.7f, 0.5f, false, false, false, 0, 4},
      {2, 0.85f, 0.7f, true, false, true, 0, 4},
      {3, 1.0f, 0.85f, true, true, true, 0, 8},
      {4, 1.0f, 1.0f, true, true, true, 2, 8},
      {5, 1.0f, 1.0f, true, true, true, 2, 8},
  }};
  return table[static_cast<std::size_t>(std::clamp(level, 0, 5))];
}

float resolution_governor::frame(double seconds) {
  if (!(seconds > 0.0) || seconds > 1.0) return scale_;  // a stall (loading, a dragged window) says nothing
  average_ += seconds;
  if (++frames_ < frames_per_decision) return scale_;
  const double mean = average_ / frames_;
  average_ = 0.0;
  frames_ = 0;
  float want = scale_;
  if (mean > budget_ * 1.05) {
    // Pixel cost goes with the area: the square root of the overrun, at most a few steps at once
    // so one slow stretch does not throw the picture to its coarsest.
    want = std::min(scale_ * static_cast<float>(std::max(std::sqrt(budget_ / mean), 0.8)), scale_ - step);
  } else if (mean < budget_ * 0.8) {
    want = scale_ + step;
  }
  want = std::round(want / step) * step;
  scale_ = std::clamp(want, min_scale, 1.0f);
  return scale_;
}

}  // namespace engine
