#pragma once
// The figures of the enemy abilities and the field items, in one place.

namespace game::ability_tune {

// The unit's own repeating abilities: first call, period.
constexpr double hide_first = 1, hide_period = 5;
constexpr double shield_first = 1, shield_period = 6;
constexpr double jeep_first = 1, jeep_period = 2;

constexpr double clone_delay = 10;
constexpr float clone_radius = 5;
constexpr float clone_decoy_health = 20;
constexpr float clone_decoy_speed = 1.4f;
constexpr double joker_period = 3;

// Field items.
constexpr double item_toggle_first = 1, item_toggle_period = 1;
constexpr double gun_busy = 0.5;
constexpr double laser_beam_time = 0.5;
constexpr double shot_effect_life = 3;
constexpr double tesla_first = 22, tesla_period = 1;
constexpr double arc_life = 2;
constexpr float radar_ring = 6;
constexpr float f14_dist_shoot = 50, f14_dist_anim = 20, f14_end_reach = 1;

}  // namespace game::ability_tune
