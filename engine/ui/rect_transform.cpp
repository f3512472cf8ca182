#include "engine/ui/rect_transform.hpp"

namespace engine {

void rect_transform::stretch(float left, float top, float right, float bottom) {
  anchor_min = glm::vec2(0.f);
  anchor_max = glm::vec2(1.f);
  offset_min = {left, top};
  offset_max = {-right, -bottom};
}

void rect_transform::place(glm::vec2 anchor, glm::vec2 pivot_point, glm::vec2 position, glm::vec2 size) {
  anchor_min = anchor_max = anchor;
  pivot = pivot_point;
  offset_min = position - size * pivot;
  offset_max = offset_min + size;
}

void rect_transform::set_size_delta(glm::vec2 size) {
  const glm::vec2 at = anchored_position();
  offset_min = at - size * pivot;
  offset_max = at + size * (glm::vec2(1.f) - pivot);
}

// The pivot's place relative to the anchors' reference point, which is the point lerped by the
// pivot between the two anchor points.
glm::vec2 rect_transform::anchored_position() const { return glm::mix(offset_min, offset_max, pivot); }

void rect_transform::set_anchored_position(glm::vec2 position) {
  const glm::vec2 d = position - anchored_position();
  offset_min += d;
  offset_max += d;
}

ui_rect rect_transform::resolve(const ui_rect& parent, const rect_transform& t) {
  const glm::vec2 size = parent.size();
  return {parent.min + t.anchor_min * size + t.offset_min, parent.min + t.anchor_max * size + t.offset_max};
}

}  // namespace engine
