#pragma once
// The battle HUD's figures, named once.
#include <string_view>

#include <glm/glm.hpp>

namespace game::hud_tune {

// Fuel.
inline constexpr float maxnaft = 10.f;
inline constexpr float start_naft = 10.f;  // a full tank for the first shots
inline constexpr float naft_per_second = 0.5f;  // times the rate factor
inline constexpr float rate_online = 2.0f;
inline constexpr float rate_late_levels = 1.2f;  // offline, above the first twelve levels
inline constexpr float rate_normal = 1.0f;
inline constexpr int late_level_from = 12;
inline constexpr glm::vec4 naft_color_dif{0.95f, 0.62f, 0.12f, 1.f};
inline constexpr glm::vec4 naft_color_double{0.25f, 0.85f, 0.35f, 1.f};

// The fuel rate factor: doubled while online, a little faster offline on the later levels.
constexpr float naft_rate(bool net_connected, int lvl) {
  if (net_connected) return rate_online;
  return lvl >= late_level_from ? rate_late_levels : rate_normal;
}

// Network probe.
inline constexpr double probe_first = 1.0, probe_period = 3.0;
// Each probe request ends before the next probe is due.
inline constexpr double probe_request_timeout = 1.4;  // real seconds, whatever the time scale

// Message line.
inline constexpr float msg_font_start = 12.f;
inline constexpr int msg_grow_steps = 20;
inline constexpr double msg_grow_every = 0.05;
inline constexpr double msg_hold = 1.0;

// Texts the HUD writes itself.
inline constexpr std::string_view txt_stars_needed = " ستاره نیاز است";
inline constexpr std::string_view txt_name = "نام:";
inline constexpr std::string_view txt_difficulty = "میزان سختی:";
inline constexpr std::string_view txt_ability = "توانایی ویژه:";
inline constexpr std::string_view txt_rampage = "حمله‌ی سنگین!";  // the rampage banner
inline constexpr std::string_view txt_cancel_zone = "لغو";         // on the launchers' cancel zone
inline constexpr std::string_view txt_marz_label = "عبور مجاز";    // beside the crossings still allowed
inline constexpr std::string_view txt_sea_only = "فقط در دریا";    // on a card that cannot fire on land

}  // namespace game::hud_tune

namespace game::hud_tune {
// The after-match upload runs only when the support settings enabled it.
inline constexpr std::string_view startsetting = "startsetting";
}  // namespace game::hud_tune
