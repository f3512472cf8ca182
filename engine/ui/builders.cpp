/*
 * Assembles UI widgets from objects and components in layers. create_element() makes a child
 * object with a rect_transform, the create_ builders add components and child parts to it, and the
 * place_ builders then move the result to a given anchor. Each widget keeps handles to the parts
 * it drives, and these are set before its refresh() call. Most builders return the main component,
 * whose owner() leads back to the object.
 */
#include "engine/ui/builders.hpp"

#include <cmath>

#include "engine/core/world.hpp"

namespace engine {

object& create_element(object& parent, std::string name, glm::vec2 size) {
  object& o = parent.owner_world().create(std::move(name), &parent);
  // Starts centred in the parent with no offset. Later steps fetch this rect_transform without
  // checking for null, so it has to be added here.
  o.add<rect_transform>().place({0.5f, 0.5f}, {0.5f, 0.5f}, {0.f, 0.f}, size);
  return o;
}

ui_image& create_image(object& parent, std::string name, glm::vec2 size, glm::vec4 color) {
  auto& img = create_element(parent, std::move(name), size).add<ui_image>();
  img.color = color;
  return img;
}

ui_image& create_panel(object& parent, std::string name, glm::vec4 color) {
  // The 100 by 100 size merely satisfies create_image(), as stretch() follows at once.
  auto& img = create_image(parent, std::move(name), {100.f, 100.f}, color);
  img.owner().get<rect_transform>()->stretch();
  img.owner().add<canvas_group>();
  return img;
}

ui_text& create_text(object& parent, std::string name, std::string text, float font_size, glm::vec2 size) {
  auto& t = create_element(parent, std::move(name), size).add<ui_text>();
  t.text = std::move(text);
  t.font_size = font_size;
  return t;
}

button& create_button(object& parent, std::string name, std::string label, glm::vec2 size, float font_size) {
  auto& bg = create_image(parent, std::move(name), size);
  // The button shares an object with its background image, and place_button() relies on that when
  // it fetches the ui_image to colour it.
  auto& b = bg.owner().add<button>();
  auto& l = create_text(bg.owner(), "label", std::move(label), font_size);
  // The label is stretched over the background rather than sized, so it follows when the button is
  // placed or resized later.
  l.owner().get<rect_transform>()->stretch();
  l.align = text_align::center;
  l.color = {0.f, 0.f, 0.f, 1.f};
  return b;
}

void place(object& o, glm::vec2 anchor, glm::vec2 at, glm::vec2 size) {
  // The object must already have a rect_transform, as anything made by create_element() does.
  o.get<rect_transform>()->place(anchor, anchor, at, size);
}

ui_text& place_text(object& parent, std::string name, std::string text, float font_size, glm::vec2 anchor,
                    glm::vec2 at, glm::vec2 size, text_align align, glm::vec4 color) {
  auto& t = create_text(parent, std::move(name), std::move(text), font_size, size);
  place(t.owner(), anchor, at, size);
  t.align = align;
  t.color = color;
  // Placed texts and images turn this off, while create_text() and create_image() leave the
  // component's default. A caller who wants pointer hits on one has to turn it back on.
  t.raycast_target = false;
  return t;
}

ui_image& place_image(object& parent, std::string name, glm::vec2 anchor, glm::vec2 at, glm::vec2 size,
                      glm::vec4 color) {
  auto& i = create_image(parent, std::move(name), size, color);
  place(i.owner(), anchor, at, size);
  i.raycast_target = false;
  return i;
}

button& place_button(object& parent, std::string name, std::string label, glm::vec2 anchor, glm::vec2 at,
                     glm::vec2 size, float font_size, glm::vec4 color, std::function<void()> on_click) {
  auto& b = create_button(parent, std::move(name), std::move(label), size, font_size);
  b.owner().get<ui_image>()->color = color;
  b.on_click = std::move(on_click);
  place(b.owner(), anchor, at, size);
  return b;
}

ui_image& create_dim_box(object& parent, std::string name, glm::vec2 size, glm::vec4 dim, glm::vec4 box,
                         ref<object>& panel_out) {
  auto& panel = create_panel(parent, std::move(name), dim);
  auto& b = create_image(panel.owner(), "box", size, box);
  // The panel starts hidden, and panel_out is the caller's means to show it. The returned image is
  // the inner box, so content added to it appears and disappears with the panel.
  panel.owner().set_active(false);
  panel_out = panel.owner().handle();
  return b;
}

toggle& create_toggle(object& parent, std::string name, bool on, glm::vec2 size) {
  auto& box = create_image(parent, std::move(name), size);
  auto& t = box.owner().add<toggle>();
  auto& mark = create_image(box.owner(), "checkmark", size, {0.1f, 0.6f, 0.2f, 1.f});
  // Insets the mark by a fifth on each side: a 40 by 40 toggle has margins of 8, which leaves 24
  // by 24.
  mark.owner().get<rect_transform>()->stretch(size.x * 0.2f, size.y * 0.2f, size.x * 0.2f, size.y * 0.2f);
  t.checkmark = mark.owner().handle();
  t.set_is_on(on, false);
  t.refresh();
  return t;
}

slider& create_slider(object& parent, std::string name, float min_value, float max_value, float value, glm::vec2 size) {
  auto& bar = create_image(parent, std::move(name), size, {0.3f, 0.3f, 0.3f, 1.f});
  auto& s = bar.owner().add<slider>();
  auto& fill = create_image(bar.owner(), "fill", size, {0.2f, 0.6f, 1.f, 1.f});
  fill.owner().get<rect_transform>()->stretch();
  // As wide as the bar is high, so a 200 by 20 slider starts with a knob 20 wide.
  auto& knob = create_image(bar.owner(), "handle", {size.y, size.y});
  knob.owner().get<rect_transform>()->offset_min.y = 0.f;
  knob.owner().get<rect_transform>()->offset_max.y = 0.f;
  s.fill = fill.owner().handle();
  s.handle_object = knob.owner().handle();
  // The limits and part handles are set before set_value(), so it works with the final range and
  // not the defaults.
  s.min_value = min_value;
  s.max_value = max_value;
  s.set_value(value, false);
  s.refresh();
  return s;
}

scroll_list& create_scroll_list(object& parent, std::string name, bool vertical, glm::vec2 size) {
  auto& view = create_image(parent, std::move(name), size, {0.f, 0.f, 0.f, 0.25f});
  auto& s = view.owner().add<scroll_list>();
  object& content = create_element(view.owner(), "content", size);
  content.add<list_layout>().vertical = vertical;
  s.content = content.handle();
  // Layout and scrolling each keep their own direction flag. They must agree, so a later change
  // has to set both.
  s.vertical = vertical;
  return s;
}

input_field& create_input_field(object& parent, std::string name, std::string placeholder, glm::vec2 size,
                                float font_size) {
  auto& box = create_image(parent, std::move(name), size);
  auto& f = box.owner().add<input_field>();
  auto& value = create_text(box.owner(), "text", {}, font_size);
  value.owner().get<rect_transform>()->stretch(12.f, 0.f, 12.f, 0.f);
  value.color = {0.f, 0.f, 0.f, 1.f};
  auto& hint = create_text(box.owner(), "placeholder", std::move(placeholder), font_size);
  // Same margins as the value text, so the hint sits exactly where typed text will appear.
  hint.owner().get<rect_transform>()->stretch(12.f, 0.f, 12.f, 0.f);
  hint.color = {0.f, 0.f, 0.f, 0.45f};
  f.text_object = value.owner().handle();
  f.placeholder_object = hint.owner().handle();
  f.refresh();
  return f;
}

}  // namespace engine

namespace engine {

object& create_world_canvas(object& owner, std::string name, glm::vec2 size, float world_scale, glm::vec3 offset) {
  object& o = owner.owner_world().create(std::move(name), &owner);
  o.local_position = offset;
  // The rect_transform is only stretched; the dimensions go to the canvas below, apart from the
  // scale.
  o.add<rect_transform>().stretch();
  auto& c = o.add<canvas>();
  c.mode = render_mode::world;
  c.size = size;
  c.world_scale = world_scale;
  return o;
}

object& create_world_bar(object& owner, std::string name, glm::vec2 size, float world_scale, glm::vec3 offset,
                         glm::vec4 background, glm::vec4 fill, float border) {
  object& bar = create_world_canvas(owner, std::move(name), size, world_scale, offset);
  auto& back = create_image(bar, "background", size, background);
  back.owner().get<rect_transform>()->stretch();
  back.raycast_target = false;
  // The name matters: set_world_bar_fill() finds this part by it and does nothing when the lookup
  // fails. With a border of 1, a 100 by 10 bar leaves 98 by 8 for the fill.
  auto& f = create_image(back.owner(), "fill", size, fill);
  f.owner().get<rect_transform>()->stretch(border, border, border, border);
  f.raycast_target = false;
  f.fill = fill_method::horizontal;
  f.origin = fill_origin::left;
  return bar;
}

// NaN, such as from 0 / 0 when a maximum is zero, shows as an empty bar. Other values are passed
// on as they are, so callers supply a fraction from 0 to 1.
void set_world_bar_fill(object& bar, float fraction) {
  if (object* f = bar.find_child("fill"))
    if (auto* img = f->get<ui_image>()) img->fill_amount = std::isnan(fraction) ? 0.f : fraction;
}

ui_text& create_world_label(object& owner, std::string name, std::string text, float font_size, glm::vec2 size,
                            float world_scale, glm::vec3 offset) {
  object& c = create_world_canvas(owner, std::move(name), size, world_scale, offset);
  auto& t = create_text(c, "text", std::move(text), font_size, size);
  // Fills the canvas, so the size given to the canvas decides the area in which the text is
  // centred.
  t.owner().get<rect_transform>()->stretch();
  t.align = text_align::center;
  t.raycast_target = false;
  return t;
}

}  // namespace engine
