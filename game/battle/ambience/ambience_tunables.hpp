#pragma once
// The battle's look-around rig, flicker and frame-rate readout: figures in one place.
#include <glm/vec4.hpp>

namespace game::ambience_tune {

// The battle's rig: the field fills the view from one camera, so a drag turns it a little.
inline constexpr float rig_degrees_per_pixel = 0.12f;
inline constexpr float rig_max_pitch = 12.f, rig_max_yaw = 25.f;

// The rig stops returning once this close to its rest rotation.
inline constexpr float return_snap_degrees = 0.1f;
inline constexpr float return_snap_dot = 0.999999f;

inline constexpr int flicker_min = 8, flicker_max = 12;  // whole intensities, both ends included
inline constexpr float flicker_range = 14.f;

inline constexpr float fps_red_below = 10.f, fps_yellow_below = 25.f;
inline constexpr glm::vec4 fps_red{1.f, 0.f, 0.f, 1.f};
inline constexpr glm::vec4 fps_yellow{1.f, 0.92156863f, 0.015686275f, 1.f};
inline constexpr glm::vec4 fps_green{0.f, 1.f, 0.f, 1.f};

}  // namespace game::ambience_tune
