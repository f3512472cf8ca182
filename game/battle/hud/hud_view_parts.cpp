/*
 * Thin wrappers over the engine's UI builders that fix the HUD's text colour, button colour and
 * button font size, so callers give only names, places and actions and the panels look alike.
 */
#include "game/battle/hud/hud_view_parts.hpp"

namespace game::hud {

engine::ui_text& text_at(engine::object& parent, std::string name, std::string text, float font_size,
                         glm::vec2 anchor, glm::vec2 at, glm::vec2 size, engine::text_align align) {
  return engine::place_text(parent, std::move(name), std::move(text), font_size, anchor, at, size, align, colour_text);
}

engine::object& button_at(engine::object& parent, std::string name, std::string label, glm::vec2 anchor,
                          glm::vec2 at, glm::vec2 size, std::function<void()> on_click) {
  return engine::place_button(parent, std::move(name), std::move(label), anchor, at, size, 34.f, colour_button,
                              std::move(on_click))
      .owner();
}

// Two objects come out: panel_out refers to the whole panel, for showing and hiding, while the
// returned box is the parent for its content.
engine::object& dim_panel(engine::object& canvas, std::string name, glm::vec2 size,
                          engine::ref<engine::object>& panel_out) {
  return engine::create_dim_box(canvas, std::move(name), size, colour_dim, colour_box, panel_out).owner();
}

}  // namespace game::hud
