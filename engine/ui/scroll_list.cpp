/*
 * Places list children end to end and slides a viewport's content by the scroll position. During
 * layout, arrange() turns each active child's own length into anchors and offsets and can then fit
 * the list object to the result, and apply() pins the content at the viewport's start, shifted by
 * the clamped position. Dragging and set_position() change just the stored position, so the
 * content itself moves at the next layout.
 */
#include "engine/ui/scroll_list.hpp"

#include <algorithm>

#include "engine/core/input.hpp"
#include "engine/ui/rect_transform.hpp"

namespace engine {

void list_layout::arrange() {
  float at = padding;
  bool any = false;
  for (object* c : owner().children()) {
    if (!c->active_self()) continue;
    auto* rt = c->get<rect_transform>();
    if (!rt) continue;
    // Read before the offsets are rewritten; the new offsets differ by the same length along the
    // axis, so arranging again changes nothing.
    const glm::vec2 size = rt->size_delta();
    if (vertical) {
      rt->set_anchors({0.f, 0.f}, {1.f, 0.f});
      rt->offset_min = {0.f, at};
      rt->offset_max = {0.f, at + size.y};
      at += size.y + spacing;
    } else if (right_to_left) {
      rt->set_anchors({1.f, 0.f}, {1.f, 1.f});
      rt->offset_min = {-at - size.x, 0.f};
      rt->offset_max = {-at, 0.f};
      at += size.x + spacing;
    } else {
      rt->set_anchors({0.f, 0.f}, {0.f, 1.f});
      rt->offset_min = {at, 0.f};
      rt->offset_max = {at + size.x, 0.f};
      at += size.x + spacing;
    }
    any = true;
  }
  if (!fit_content) return;
  if (auto* self = owner().get<rect_transform>()) {
    // Takes back the spacing added after the last child. With padding 10, spacing 5 and children
    // of 40 and 60, `at` runs 10, 55, 120 and the total is 125; with no children it is twice the
    // padding.
    const float total = (any ? at - spacing : at) + padding;
    glm::vec2 s = self->size_delta();
    (vertical ? s.y : s.x) = total;
    self->set_size_delta(s);
  }
}

float scroll_list::max_position() const {
  auto* view = owner().get<rect_transform>();
  const object* c = content.get();
  auto* rt = c ? c->get<rect_transform>() : nullptr;
  if (!view || !rt) return 0.f;
  const float len = vertical ? rt->size_delta().y : rt->size_delta().x;
  const float room = vertical ? view->canvas_rect().height() : view->canvas_rect().width();
  return std::max(0.f, len - room);
}

// Clamps against the sizes of the last layout; apply() clamps again when they may have changed.
void scroll_list::set_position(float p) { position_ = std::clamp(p, 0.f, max_position()); }

void scroll_list::on_enable() {
  if (auto* rt = owner().get<rect_transform>()) rt->clip_children = true;
}

void scroll_list::on_drag(const pointer_event& e) {
  auto* rt = owner().get<rect_transform>();
  const float scale = rt && rt->canvas_scale() > 0 ? rt->canvas_scale() : 1.f;
  // The content follows the finger: dragging up shows what lies below.
  const float along = vertical ? -e.delta.y : right_to_left ? e.delta.x : -e.delta.x;
  scroll_by(along / scale);
}

// Pins the content to the viewport's start and moves it by the scroll position, keeping the
// content's own length.
void scroll_list::apply() {
  object* c = content.get();
  auto* rt = c ? c->get<rect_transform>() : nullptr;
  if (!rt) return;
  position_ = std::clamp(position_, 0.f, max_position());
  const glm::vec2 size = rt->size_delta();
  if (vertical) {
    rt->set_anchors({0.f, 0.f}, {1.f, 0.f});
    // At position 30, content 500 long spans -30 to 470 from the viewport's top.
    rt->offset_min = {0.f, -position_};
    rt->offset_max = {0.f, size.y - position_};
  } else if (right_to_left) {
    rt->set_anchors({1.f, 0.f}, {1.f, 1.f});
    rt->offset_min = {position_ - size.x, 0.f};
    rt->offset_max = {position_, 0.f};
  } else {
    rt->set_anchors({0.f, 0.f}, {0.f, 1.f});
    rt->offset_min = {-position_, 0.f};
    rt->offset_max = {size.x - position_, 0.f};
  }
}

}  // namespace engine
