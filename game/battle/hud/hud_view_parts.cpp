#include "game/battle/hud/hud_view_parts.hpp"

namespace game::hud {

void place(engine::object& o, glm::vec2 anchor, glm::vec2 at, glm::vec2 size) {
  o.get<engine::rect_transform>()->place(anchor, anchor, at, size);
}

engine::ui_text& text_at(engine::object& parent, std::string name, std::string text, float font_size,
                         glm::vec2 anchor, glm::vec2 at, glm::vec2 size, engine::text_align align) {
  auto& t = engine::create_text(parent, std::move(name), std::move(text), font_size, size);
  place(t.owner(), anchor, at, size);
  t.align = align;
  t.color = colour_text;
  t.raycast_target = false;
  return t;
}

engine::object& button_at(engine::object& parent, std::string name, std::string label, glm::vec2 anchor,
                          glm::vec2 at, glm::vec2 size, std::function<void()> on_click) {
  auto& b = engine::create_button(parent, std::move(name), std::move(label), size, 34.f);
  b.owner().get<engine::ui_image>()->color = colour_button;
  b.on_click = std::move(on_click);
  place(b.owner(), anchor, at, size);
  return b.owner();
}

engine::object& dim_panel(engine::object& canvas, std::string name, glm::vec2 size,
                          engine::ref<engine::object>& panel_out) {
  auto& panel = engine::create_panel(canvas, std::move(name), colour_dim);
  engine::object& box = engine::create_image(panel.owner(), "box", size, colour_box).owner();
  panel.owner().set_active(false);
  panel_out = panel.owner().handle();
  return box;
}

}  // namespace game::hud
