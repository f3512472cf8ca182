#pragma once
// The launcher's and the warheads' fixed figures, named once. The battlefield coordinates assume
// the layout of content/battlefield.json (the strike line and the torpedo lane run across it).
#include <string_view>

#include <glm/glm.hpp>

namespace game::launch_tune {

// Aiming.
inline constexpr float marker_height = 0.5f;
inline constexpr float strike_line_z = -10.83f;
inline constexpr glm::vec2 torpedo_start_xy{-69.f, -1.24f};
inline constexpr glm::vec2 torpedo_end_xy{42.f, -1.24f};
inline constexpr float vertical_start_height = 120.f;
inline constexpr float aim_ray_length = 800.f;
inline constexpr float marker_scale_min = 4.4f;
inline constexpr float marker_scale_max = 33.f;

// Launch.
inline constexpr double launch_spacing = 0.5;  // between the missiles of one launch

// Flight.
inline constexpr double missile_lifetime = 10.0;
inline constexpr float arrive_distance = 1.f;
inline constexpr float torpedo_sea_radius = 3.f;
inline constexpr float missile_sea_radius = 2.f;
inline constexpr float crater_height = 0.05f;
inline constexpr float scatter_distance = 100.f;
inline constexpr float scatter_height = 1.f;
inline constexpr float mine_ring_radius = 5.f;
// Sub-munitions that burst into further sub-munitions: a chain between units close together
// would otherwise feed itself for as long as they stand there.
inline constexpr int max_submunition_generations = 3;

// Effect lifetimes.
inline constexpr double smoke_linger = 2.0;
inline constexpr double crater_lifetime = 10.0;
inline constexpr double splash_lifetime = 4.0;
inline constexpr double fire_lifetime = 7.0;
inline constexpr double mine_blast_lifetime = 4.0;
inline constexpr double effect_self_destroy = 10.0;
inline constexpr double mine_blink_first = 1.0, mine_blink_period = 1.0;

// Camera shake of the kinds that shake.
inline constexpr float shake_duration = 0.45f;
inline constexpr float shake_amplitude = 0.6f;

// Push effect.
inline constexpr float push_upward = 3.f;

// The message line.
inline constexpr std::string_view msg_not_enough = "تعداد کافی نیست به فروشگاه مراجعه کنید";
inline constexpr std::string_view msg_cancelled = "لغو شد";
inline constexpr std::string_view msg_sea_only = "فقط در مرحله ی دریا قابل استفاده است!";
inline constexpr std::string_view msg_select_enemy = "بایستی یک دشمن را انتخاب کنید!";

// The tutorial hand: on the first level (index 0) only, a loop of press, drag and release that
// runs until the first shot leaves.
inline constexpr int tut_level = 0;
inline constexpr glm::vec2 tut_hand_size{56.f, 64.f};
inline constexpr float tut_press = 0.4f;     // pressing on the launcher
inline constexpr float tut_drag = 1.6f;      // the drag ends over the enemy
inline constexpr float tut_release = 2.0f;   // let go: faded out
inline constexpr float tut_loop = 2.6f;      // a pause, then again
inline constexpr float tut_pressed_scale = 0.8f;

}  // namespace game::launch_tune
