/*
 * Turns pointer events and typed text into control state. User actions first pass
 * is_interactable(), then go through the same setters that code calls. The setters store the new
 * state, bring the child elements in line through refresh(), and call the change callback last, so
 * a callback sees value and visuals already agreeing. The child elements are optional; refresh()
 * skips those not assigned.
 */
#include "engine/ui/controls.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/input.hpp"
#include "engine/core/world.hpp"
#include "engine/text/persian.hpp"
#include "engine/text/utf8.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_system.hpp"

namespace engine {

bool selectable::is_interactable() const { return interactable && group_interactable(owner()); }

// --- button ---

void button::on_pointer_down(const pointer_event&) { pressed_ = true; }
void button::on_pointer_up(const pointer_event&) { pressed_ = false; }

void button::on_pointer_click(const pointer_event&) {
  if (is_interactable() && on_click) on_click();
}

// --- toggle ---

void toggle::set_is_on(bool on, bool notify) {
  // Setting the current state again ends here, so a callback that sets the same value does not
  // loop.
  if (on_ == on) return;
  on_ = on;
  refresh();
  if (notify && on_value_changed) on_value_changed(on_);
}

void toggle::refresh() {
  if (auto* c = checkmark.get()) c->set_active(on_);
}

void toggle::on_pointer_click(const pointer_event&) {
  if (is_interactable()) set_is_on(!on_);
}

// --- slider ---

float slider::normalized_value() const {
  // A reversed range works because both differences are negative: min 10, max 0 and value 2.5 give
  // -7.5 / -10 = 0.75. An empty range reads as 0 instead of dividing by zero.
  const float span = max_value - min_value;
  return span == 0.f ? 0.f : std::clamp((value_ - min_value) / span, 0.f, 1.f);
}

void slider::set_value(float v, bool notify) {
  // std::clamp needs its bounds in order, and min_value may be the larger one.
  float lo = std::min(min_value, max_value), hi = std::max(min_value, max_value);
  v = std::clamp(v, lo, hi);
  if (whole_numbers) v = std::round(v);
  const bool changed = v != value_;
  value_ = v;
  // Runs even for an unchanged value, since the range or direction may have changed and moved the
  // fill and handle.
  refresh();
  if (changed && notify && on_value_changed) on_value_changed(value_);
}

void slider::set_normalized_value(float t, bool notify) {
  set_value(min_value + std::clamp(t, 0.f, 1.f) * (max_value - min_value), notify);
}

void slider::follow(const pointer_event& e) {
  if (!is_interactable()) return;
  auto* rt = owner().get<rect_transform>();
  if (!rt) return;
  const ui_rect& r = rt->screen_rect();
  // The lower bound on the size avoids dividing by zero on a collapsed rectangle. A pointer
  // dragged past either end gives a fraction outside 0..1, which set_normalized_value clamps.
  const glm::vec2 t = (e.position - r.min) / glm::max(r.size(), glm::vec2(1e-6f));
  switch (direction) {
    case slider_direction::left_to_right: set_normalized_value(t.x); break;
    case slider_direction::right_to_left: set_normalized_value(1.f - t.x); break;
    case slider_direction::top_to_bottom: set_normalized_value(t.y); break;
    case slider_direction::bottom_to_top: set_normalized_value(1.f - t.y); break;
  }
}

void slider::refresh() {
  const float t = normalized_value();
  // The filled span [a, b] along the slider's axis, in fractions of the parent.
  float a = 0.f, b = t;
  // At t = 0.25, right_to_left fills from 0.75 to 1 and puts the handle at 0.75.
  if (direction == slider_direction::right_to_left || direction == slider_direction::bottom_to_top) a = 1.f - t, b = 1.f;
  const bool horizontal = direction == slider_direction::left_to_right || direction == slider_direction::right_to_left;
  const float at = (direction == slider_direction::left_to_right || direction == slider_direction::top_to_bottom) ? t : 1.f - t;
  if (auto* f = fill.get())
    if (auto* rt = f->get<rect_transform>())
      horizontal ? rt->set_anchors({a, 0.f}, {b, 1.f}) : rt->set_anchors({0.f, a}, {1.f, b});
  if (auto* h = handle_object.get())
    if (auto* rt = h->get<rect_transform>())
      horizontal ? rt->set_anchors({at, 0.f}, {at, 1.f}) : rt->set_anchors({0.f, at}, {1.f, at});
}

// --- input field ---

void input_field::set_value(std::string utf8, bool notify) {
  if (character_limit > 0) {
    // The limit counts code points, so the cut is made in UTF-32 and cannot split a multi-byte
    // character.
    std::u32string s = utf8_to_utf32(utf8);
    if (s.size() > character_limit) utf8 = utf32_to_utf8(std::u32string_view(s).substr(0, character_limit));
  }
  if (utf8 == value_) return;
  value_ = std::move(utf8);
  refresh();
  if (notify && on_value_changed) on_value_changed(value_);
}

void input_field::insert(std::string_view utf8) {
  if (!is_interactable()) return;
  set_value(value_ + normalise_input(utf8));
}

void input_field::backspace() {
  if (!is_interactable() || value_.empty()) return;
  // Removes one code point, so a combining mark goes before the letter that carries it.
  std::u32string s = utf8_to_utf32(value_);
  s.pop_back();
  set_value(utf32_to_utf8(s));
}

void input_field::refresh() {
  if (auto* t = text_object.get())
    if (auto* label = t->get<ui_text>()) label->text = value_;
  if (auto* p = placeholder_object.get()) p->set_active(value_.empty());
}

void input_field::on_pointer_click(const pointer_event&) {
  if (!is_interactable()) return;
  if (auto* ui = owner_world().find_system<ui_system>()) ui->focus(this);
}

void input_field::on_disable() {
  // Without this check, disabling an unfocused field would clear the focus held by another.
  if (!focused_) return;
  if (auto* ui = owner_world().find_system<ui_system>()) ui->focus(nullptr);
}

}  // namespace engine
