#include "engine/render/quality.hpp"

#include <algorithm>
#include <array>

namespace engine {

quality_settings quality_level(int level) {
  // Software rasterisers and small phones are fill-rate bound, so the low levels buy
  // speed with resolution first and effects second.
  static constexpr std::array<quality_settings, 6> table{{
      {0, 0.5f, 0.25f, false, false, false, 0, 2},
      {1, 0.7f, 0.5f, false, false, false, 0, 4},
      {2, 0.85f, 0.7f, true, false, true, 0, 4},
      {3, 1.0f, 0.85f, true, true, true, 0, 8},
      {4, 1.0f, 1.0f, true, true, true, 2, 8},
      {5, 1.0f, 1.0f, true, true, true, 4, 8},
  }};
  return table[static_cast<std::size_t>(std::clamp(level, 0, 5))];
}

}  // namespace engine
