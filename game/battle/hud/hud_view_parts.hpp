#pragma once
// Small building blocks of the HUD's screen, shared by its view files.
#include <string>

#include "engine/ui/builders.hpp"
#include "game/settings/screen_colours.hpp"

namespace game::hud {

using namespace screen_colours;
inline constexpr glm::vec4 colour_empty{0.25f, 0.27f, 0.32f, 1.f};

using engine::place;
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
