#pragma once
// The battle's fixed figures, named once. Layout coordinates live in content/battlefield.json;
// what stays here is rule timing and sizes that the rules themselves fix.
#include <glm/glm.hpp>

namespace game::tune {

// Director.
inline constexpr double combo_period = 1.0;         // the combo flag is cleared this often
inline constexpr double min_spawn_period = 1.0;     // a design's 0 or negative period is raised to this
inline constexpr int special_period_extra = 2;      // the special spawner is this much slower
inline constexpr double win_scan_period = 2.0;      // the remaining-enemy scan after time-up
inline constexpr double random_missile_first = 2.0;
inline constexpr double random_missile_period = 2.0;
inline constexpr int random_missile_x_min = -25;     // whole numbers, upper end excluded
inline constexpr int random_missile_x_end = 25;
inline constexpr float random_missile_z_min = -20.f;
inline constexpr float random_missile_z_max = 0.f;
inline constexpr float vertical_strike_height = 120.f;
inline constexpr float night_light_intensity = 0.4f;
inline constexpr glm::vec3 night_light_colour{31.f / 255.f, 39.f / 255.f, 178.f / 255.f};
inline constexpr float flare_speed = 15.f;
inline constexpr int victory_stars = 3;

// Unit.
inline constexpr double repair_first = 1.0, repair_period = 1.0;
inline constexpr float repair_amount = 10.f;
inline constexpr double viraj_first = 1.0, viraj_period = 0.5;
inline constexpr float viraj_step = 0.05f;
inline constexpr double roam_first = 1.0, roam_period = 1.0;
inline constexpr float roam_jitter_radius = 15.f;
inline constexpr float roam_nearest_distance = 5.f;
inline constexpr float roam_min_distance = 10.f;
inline constexpr double bar_face_first = 1.0, bar_face_period = 0.5;
inline constexpr double corpse_lifetime = 8.0;
inline constexpr float damaged_share = 0.5f;         // below this share of health: half speed
inline constexpr float damaged_speed = 0.5f;
inline constexpr float slow_speed = 0.2f;
inline constexpr float exploder_radius = 7.f;
inline constexpr float exploder_damage = 180.f;
inline constexpr float split_offset = 5.f;
inline constexpr float split_health = 0.5f;
inline constexpr float split_size = 0.9f;
inline constexpr float split_speed = 1.4f;
inline constexpr float loose_part_force = 1000.f;
inline constexpr float loose_part_radius = 10.f;
inline constexpr float loose_part_upward = 100.f;

// Unit states. The timed ones run in ticks of `state_tick`: their length at the start, and what a
// refresh while on sets it back to.
inline constexpr double state_tick = 1.0;
inline constexpr float fire_time = 10, fire_refresh = 10;
inline constexpr float freez_time = 20, freez_refresh = 10;
inline constexpr float slow_time = 20, slow_refresh = 20;
inline constexpr float heal_time = 3, heal_refresh = 3;
inline constexpr float hide_time = 3, hide_refresh = 3;
inline constexpr float shield_time = 3, shield_refresh = 3;
inline constexpr float tesla_boost = 1.5f;  // the electric boost's speed factor
inline constexpr double reveal_time = 5;    // a flare's reveal lasts this long from its own start
// Stop-and-go: how long one step holds its choice, and the agent's acceleration going and stopping.
inline constexpr double jeep_step = 1;
inline constexpr float jeep_go_acceleration = 8, jeep_stop_acceleration = 120;

// Health bar widths (the weakest kind's bar to the strongest's).
inline constexpr float bar_min_width = 6.f;
inline constexpr float bar_max_width = 20.f;
// The bar's canvas: 10 canvas units per width unit, at 0.035 world units each, so a width of 20
// is 7 world units across: readable from the battle camera.
inline constexpr float bar_canvas_per_width = 10.f;
inline constexpr float bar_canvas_height = 17.5f;
inline constexpr float bar_world_scale = 0.035f;

// Border, timer and label.
inline constexpr double border_destroy_delay = 3.0;
inline constexpr double border_flash = 3.0;
inline constexpr glm::vec4 border_red{1, 0, 0, 1};
inline constexpr glm::vec4 border_white{1, 1, 1, 1};
inline constexpr glm::vec4 border_yellow{1, 235.f / 255.f, 4.f / 255.f, 1};
inline constexpr int warning_seconds = 30;
inline constexpr double rampage_banner_time = 3.0;
inline constexpr double effect_lifetime = 7.0;
inline constexpr int label_steps = 30;
inline constexpr double label_step = 0.05;
inline constexpr float label_growth = 0.1f;
inline constexpr double label_hold = 1.0;

}  // namespace game::tune
