#pragma once
// Lists: a layout that stacks children, and a scrolling viewport that moves its content.
#include "engine/core/handle.hpp"
#include "engine/core/object.hpp"
#include "engine/ui/ui_types.hpp"

namespace engine {

// Stacks the active children of its object one after another, each keeping its own size along
// the axis and stretched across it, and sizes its object along the axis to fit them.
// Runs as part of layout, before the children are placed.
class list_layout : public component, public ui_passive {
public:
  bool vertical = true;
  // In a horizontal list the first child goes to the right edge, as a right-to-left reader
  // expects; vertical lists always start at the top.
  bool right_to_left = true;
  float spacing = 0.f;
  float padding = 0.f;  // before the first and after the last child, canvas units
  bool fit_content = true;

  // Arranges now; the UI system calls this during layout.
  void arrange();
};

// A viewport that clips its content and scrolls it by dragging (or the wheel). The content is
// a child whose size is its own (usually fitted by a list_layout); the scroll position is how
// far the content has moved, clamped so the content never leaves a gap at either end.
class scroll_list : public component {
public:
  ref<object> content;
  bool vertical = true;
  // Horizontal lists start at the right edge unless this is off (match the content's
  // list_layout).
  bool right_to_left = true;

  // Canvas units scrolled from the start (top, or the right edge of a right-to-left
  // horizontal list).
  float position() const { return position_; }
  void set_position(float p);
  // Content length minus viewport length; 0 when everything fits.
  float max_position() const;
  void scroll_by(float canvas_units) { set_position(position_ + canvas_units); }

  void on_enable() override;
  void on_drag(const pointer_event& e) override;

private:
  friend class ui_system;
  void apply();
  float position_ = 0.f;
};

}  // namespace engine
