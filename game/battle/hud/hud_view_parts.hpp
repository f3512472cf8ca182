#pragma once
// Small building blocks of the HUD's screen, shared by its view files.
#include <string>

#include "engine/ui/builders.hpp"

namespace game::hud {

inline constexpr glm::vec4 colour_box{0.07f, 0.11f, 0.19f, 0.96f};
inline constexpr glm::vec4 colour_dim{0.f, 0.f, 0.f, 0.62f};
inline constexpr glm::vec4 colour_button{0.96f, 0.78f, 0.22f, 1.f};
inline constexpr glm::vec4 colour_text{0.97f, 0.97f, 0.95f, 1.f};
inline constexpr glm::vec4 colour_gold{1.f, 0.8f, 0.1f, 1.f};
inline constexpr glm::vec4 colour_empty{0.25f, 0.27f, 0.32f, 1.f};

// `o`'s rectangle of `size` whose pivot sits `at` from the anchor point.
void place(engine::object& o, glm::vec2 anchor, glm::vec2 at, glm::vec2 size);
// Text at a place, light on dark, centred unless told.
engine::ui_text& text_at(engine::object& parent, std::string name, std::string text, float font_size,
                         glm::vec2 anchor, glm::vec2 at, glm::vec2 size,
                         engine::text_align align = engine::text_align::center);
// A button at a place that calls `on_click`.
engine::object& button_at(engine::object& parent, std::string name, std::string label, glm::vec2 anchor,
                          glm::vec2 at, glm::vec2 size, std::function<void()> on_click);
// A dimmed full-screen panel (hidden) with a box of `size` in the middle; returns the box.
engine::object& dim_panel(engine::object& canvas, std::string name, glm::vec2 size,
                          engine::ref<engine::object>& panel_out);

}  // namespace game::hud
