/*
 * Sizes the bar's background by the kind's strength and its fill by the health left. Call
 * `set_width` before `set_fill`, which works from the stored width and isn't redone when the width
 * changes.
 */
#include "game/battle/level/health_bar_mngr.hpp"

#include <algorithm>

#include "engine/ui/builders.hpp"
#include "game/battle/level/battle_tunables.hpp"

namespace game {

float health_bar_width(float maxhealth, float lo, float hi) {
  // Also keeps the division below from dividing by zero.
  if (hi - lo == 0.f) return tune::bar_max_width;
  float w = (maxhealth - lo) * (tune::bar_max_width - tune::bar_min_width) / (hi - lo) +
            tune::bar_min_width;
  // A kind outside the catalogue's range (or missing from it, reading 0) would otherwise get a
  // negative or oversized bar.
  return std::clamp(w, tune::bar_min_width, tune::bar_max_width);
}

float health_bar_right_offset(float width, float health, float maxhealth) {
  if (maxhealth <= 0.f) return 0.f;
  return -(width * (1.f - health / maxhealth));
}

void health_bar_mngr::set_width(float width) {
  bg_width = width;
  if (auto* b = bar.get())
    if (auto* c = b->get<engine::canvas>()) c->size = {width * tune::bar_canvas_per_width, tune::bar_canvas_height};
}

void health_bar_mngr::set_fill(float health, float maxhealth) {
  percent_right = health_bar_right_offset(bg_width, health, maxhealth);
  // Turns the offset back into a fraction: width 20 with 30 of 40 health gives -5, so 0.75. A zero
  // width shows full.
  if (auto* b = bar.get()) engine::set_world_bar_fill(*b, bg_width > 0 ? 1.f + percent_right / bg_width : 1.f);
}

}  // namespace game
