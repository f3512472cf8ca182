#pragma once
// Where an element sits inside its parent's rectangle.
//
// The anchors are fractions of the parent's rectangle (0,0 its top-left, 1,1 its bottom-right).
// The element's top-left corner is offset_min away from the anchor_min point and its
// bottom-right corner offset_max away from the anchor_max point, in canvas units (reference
// pixels). Equal anchors give a fixed-size element pinned to a point; anchors (0,0)-(1,1)
// stretch it with the parent, the offsets then being margins (offset_max negative inwards).
// The pivot is the point of the element that anchored_position places; it does not move the
// rectangle by itself.
#include "engine/core/object.hpp"
#include "engine/ui/ui_types.hpp"

namespace engine {

class rect_transform : public component, public ui_passive {
public:
  glm::vec2 anchor_min{0.5f};
  glm::vec2 anchor_max{0.5f};
  glm::vec2 pivot{0.5f};
  glm::vec2 offset_min{-50.f};
  glm::vec2 offset_max{50.f};
  // Children are drawn and hit only inside this rectangle (a scrolling list's viewport).
  bool clip_children = false;

  void set_anchors(glm::vec2 min, glm::vec2 max) { anchor_min = min, anchor_max = max; }
  // Anchors (0,0)-(1,1) with the given margins from each parent edge.
  void stretch(float left = 0, float top = 0, float right = 0, float bottom = 0);
  // An element of `size` whose pivot lies `position` away from the anchor point.
  void place(glm::vec2 anchor, glm::vec2 pivot_point, glm::vec2 position, glm::vec2 size);

  glm::vec2 size_delta() const { return offset_max - offset_min; }
  void set_size_delta(glm::vec2 size);
  glm::vec2 anchored_position() const;
  void set_anchored_position(glm::vec2 position);

  // The rectangle `t` takes inside `parent` (both in the same units).
  static ui_rect resolve(const ui_rect& parent, const rect_transform& t);

  // --- results of the last layout ---
  const ui_rect& screen_rect() const { return screen_rect_; }  // screen pixels
  const ui_rect& canvas_rect() const { return canvas_rect_; }  // canvas units
  // Pixels per canvas unit of the element's canvas.
  float canvas_scale() const { return scale_; }
  // Where drawing and hits are allowed, in screen pixels.
  const ui_rect& clip_rect() const { return clip_; }
  bool clipped() const { return clipped_; }

private:
  friend class ui_system;
  // What layout found on this element's object (the first of each kind, any enabled group),
  // as of `parts_seen_` components: an object's components are only ever added to.
  size_t parts_seen_ = 0;
  class list_layout* layout_ = nullptr;
  class scroll_list* list_ = nullptr;
  bool grouped_ = false;
  ui_rect screen_rect_;
  ui_rect canvas_rect_;
  ui_rect clip_;
  float scale_ = 1.f;
  bool clipped_ = false;
};

}  // namespace engine
