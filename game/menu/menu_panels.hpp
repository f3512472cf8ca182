#pragma once
// The menu's look, shared by whatever builds a part of its screen (the panels, the loading
// screen, the map, the shop): one palette and the few ways an element is put on a panel. The
// screen is laid out at 1280x720 canvas units, height matched.
#include <functional>
#include <string>

#include "engine/ui/builders.hpp"
#include "game/settings/screen_colours.hpp"

namespace game::menu_ui {

inline constexpr glm::vec2 reference{1280.f, 720.f};

using namespace screen_colours;
inline constexpr glm::vec4 colour_dim_text{0.78f, 0.82f, 0.9f, 1.f};
inline constexpr glm::vec4 colour_button_quiet{0.28f, 0.36f, 0.5f, 1.f};
inline constexpr glm::vec4 colour_strip{0.f, 0.f, 0.f, 0.55f};

using engine::place;
// A text that the pointer passes through, light unless told.
engine::ui_text& label(engine::object& parent, std::string name, std::string text, float font_size, glm::vec2 anchor,
                       glm::vec2 at, glm::vec2 size, engine::text_align align = engine::text_align::center,
                       glm::vec4 colour = colour_text);
// A plain picture that the pointer passes through.
engine::ui_image& image(engine::object& parent, std::string name, glm::vec2 anchor, glm::vec2 at, glm::vec2 size,
                        glm::vec4 colour = colour_box);
// A button calling `on_click`; on the gold its label is dark, on any other colour light.
engine::object& button(engine::object& parent, std::string name, std::string text, glm::vec2 anchor, glm::vec2 at,
                       glm::vec2 size, std::function<void()> on_click, glm::vec4 colour = colour_button,
                       float font_size = 26.f);

// Shows or hides what `r` holds while it is there (an object, or a component's object).
inline void show(const engine::ref<engine::object>& r, bool on) {
  if (auto* o = r.get()) o->set_active(on);
}
template <class T> void show(const engine::ref<T>& r, bool on) {
  if (auto* c = r.get()) c->owner().set_active(on);
}

}  // namespace game::menu_ui
