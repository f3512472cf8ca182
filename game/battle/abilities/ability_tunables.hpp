#pragma once
// The figures of the enemy abilities and the field items, in one place.

namespace game::ability_tune {

// Timed states: their length at the start and after a refresh while active, in 1 s ticks.
constexpr float fire_time = 10, fire_refresh = 10;
constexpr float freez_time = 20, freez_refresh = 10;
constexpr float slow_time = 20, slow_refresh = 20;
constexpr float heal_time = 3, heal_refresh = 3;
constexpr float hide_time = 3, hide_refresh = 3;
constexpr float shield_time = 3, shield_refresh = 3;
constexpr double tick = 1.0;

// The unit's own repeating abilities: first call, period.
constexpr double hide_first = 1, hide_period = 5;
constexpr double shield_first = 1, shield_period = 6;
constexpr double jeep_first = 1, jeep_period = 2;
constexpr double jeep_step = 1;
constexpr float jeep_go_acceleration = 8, jeep_stop_acceleration = 120;

constexpr float tesla_boost = 1.5f;
constexpr double reveal_time = 5;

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
