#pragma once
// Small value types shared by the UI module. Screen and canvas coordinates both have their
// origin at the top-left with y growing downwards, matching the window's pointer positions.
#include <glm/glm.hpp>

namespace engine {

struct ui_rect {
  glm::vec2 min{0.f};
  glm::vec2 max{0.f};

  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  glm::vec2 size() const { return max - min; }
  glm::vec2 center() const { return (min + max) * 0.5f; }
  // Half-open, so two touching rectangles never both claim the pixel on their shared edge.
  bool contains(glm::vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y; }
  ui_rect intersect(const ui_rect& o) const {
    ui_rect r{glm::max(min, o.min), glm::min(max, o.max)};
    r.max = glm::max(r.max, r.min);
    return r;
  }
  ui_rect scaled(float s) const { return {min * s, max * s}; }
  friend bool operator==(const ui_rect&, const ui_rect&) = default;
};

enum class fill_method { none, horizontal, vertical, radial };
// Where the fill starts: horizontal fills use left or right, vertical ones top or bottom,
// radial fills start at the middle of that edge.
enum class fill_origin { left, right, top, bottom };
enum class vertical_align { top, middle, bottom };

enum class pointer_kind { down, move, up };
enum class pointer_phase { down, up, click, begin_drag, drag, end_drag };

// Marks the UI module's own components that only describe an element (its rectangle, its
// picture, its text). A press is handed from the element hit up to the nearest object that
// carries anything else: a button, a slider, or a game component such as a launcher.
struct ui_passive {
  virtual ~ui_passive() = default;
};

// A component on an object inside a scrolling list normally gives its drags to the list, so
// the list scrolls when a finger slides over a card. Components that want the drag themselves
// (a slider, a launcher) inherit this as well as engine::component.
struct drag_receiver {
  virtual ~drag_receiver() = default;
};

}  // namespace engine
