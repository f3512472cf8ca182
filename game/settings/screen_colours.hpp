#pragma once
// The colours the menu and the battle's HUD share, so that the two read as one game's screens.
#include <glm/vec4.hpp>

namespace game::screen_colours {

inline constexpr glm::vec4 colour_text{0.97f, 0.97f, 0.95f, 1.f};
inline constexpr glm::vec4 colour_gold{1.f, 0.8f, 0.1f, 1.f};
inline constexpr glm::vec4 colour_button{0.96f, 0.78f, 0.22f, 1.f};
// A box on a dimmed screen, and the dimming.
inline constexpr glm::vec4 colour_box{0.07f, 0.11f, 0.19f, 0.96f};
inline constexpr glm::vec4 colour_dim{0.f, 0.f, 0.f, 0.62f};

}  // namespace game::screen_colours
