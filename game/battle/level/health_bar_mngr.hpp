#pragma once
// A unit's health bar: its background width says how strong the kind is among all kinds, its
// fill how much health is left. The bar is a world canvas above the unit that the unit turns
// toward the camera.
#include "engine/core/world.hpp"


namespace game {

// The background width for a kind of full health `maxhealth` when the catalogue's weakest and
// strongest kinds have `lo` and `hi`. Equal `lo` and `hi` give the full width; the result always
// lies within the bar's narrowest and widest.
float health_bar_width(float maxhealth, float lo, float hi);
// The fill's right edge offset: 0 at full health, minus the whole width at none. A unit with no
// full health (a kind whose figures never arrived) shows a full bar.
float health_bar_right_offset(float width, float health, float maxhealth);

class health_bar_mngr : public engine::component {
public:
  engine::ref<engine::object> base_healthbar;
  engine::ref<engine::object> bar;  // the world canvas
  float bg_width = 20.f;      // bg_healthbar's width
  float percent_right = 0.f;  // health_percent's right edge offset
  // Status icons (shown over the bar by the HUD layer when it draws them).
  bool img_electric = false, img_speedup = false, img_slow = false, img_fire = false,
       img_repair = false, img_toxic = false;

  void set_width(float width);
  void set_fill(float health, float maxhealth);
};

}  // namespace game
