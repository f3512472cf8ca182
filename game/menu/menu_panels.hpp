#pragma once
// The menu's look, shared by whatever builds a part of its screen (the panels, the loading
// screen, the map, the shop): one palette and the few ways an element is put on a panel. The
// screen is laid out at 1280x720 canvas units, height matched.
#include <functional>
#include <string>

#include "engine/ui/builders.hpp"

namespace game::menu_ui {

inline constexpr glm::vec2 reference{1280.f, 720.f};

inline constexpr glm::vec4 colour_text{0.97f, 0.97f, 0.95f, 1.f};
inline constexpr glm::vec4 colour_dim_text{0.78f, 0.82f, 0.9f, 1.f};
inline constexpr glm::vec4 colour_gold{1.f, 0.8f, 0.1f, 1.f};
inline constexpr glm::vec4 colour_button{0.96f, 0.78f, 0.22f, 1.f};
inline constexpr glm::vec4 colour_button_quiet{0.28f, 0.36f, 0.5f, 1.f};
inline constexpr glm::vec4 colour_box{0.07f, 0.11f, 0.19f, 0.96f};
inline constexpr glm::vec4 colour_strip{0.f, 0.f, 0.f, 0.55f};
inline constexpr glm::vec4 colour_dim{0.f, 0.f, 0.f, 0.62f};

// `o`'s rectangle of `size` whose pivot (the same point of it as `anchor` is of the parent)
// sits `at` from the anchor.
void put(engine::object& o, glm::vec2 anchor, glm::vec2 at, glm::vec2 size);
// A text that the pointer passes through, light unless told.
engine::ui_text& label(engine::object& parent, std::string name, std::string text, float font_size, glm::vec2 anchor,
                       glm::vec2 at, glm::vec2 size, engine::text_align align = engine::text_align::center,
                       glm::vec4 colour = colour_text);
// A plain picture that the pointer passes through.
engine::ui_image& image(engine::object& parent, std::string name, glm::vec2 anchor, glm::vec2 at, glm::vec2 size,
                        glm::vec4 colour = colour_box);
// A button calling `on_click`; on any colour but the gold its label is light.
engine::object& button(engine::object& parent, std::string name, std::string text, glm::vec2 anchor, glm::vec2 at,
                       glm::vec2 size, std::function<void()> on_click, glm::vec4 colour = colour_button,
                       float font_size = 26.f);

}  // namespace game::menu_ui
