#include "engine/ui/world_canvas.hpp"

#include "engine/ui/rect_transform.hpp"

namespace engine {

glm::vec3 canvas_plane::to_world(glm::vec2 p) const {
  const glm::vec2 from_pivot = (p - size * pivot) * world_scale;
  const float x = flipped ? from_pivot.x : -from_pivot.x;
  return glm::vec3(world * glm::vec4(x, -from_pivot.y, 0.f, 1.f));
}

glm::vec3 canvas_plane::right_axis() const { return to_world(size * pivot + glm::vec2(1.f, 0.f)) - origin(); }
glm::vec3 canvas_plane::up_axis() const { return to_world(size * pivot - glm::vec2(0.f, 1.f)) - origin(); }

canvas_plane plane_of(const canvas& c) {
  canvas_plane p;
  p.world = c.owner().world_matrix();
  p.size = c.size;
  p.world_scale = c.world_scale;
  if (auto* rt = c.owner().get<rect_transform>()) p.pivot = rt->pivot;
  return p;
}

bool mirrored_for(const canvas_plane& p, glm::vec3 eye) {
  // Drawn right and up make a right-handed pair on the screen exactly when right x up points
  // back at the eye (camera right x camera up is the camera's backward).
  return glm::dot(glm::cross(p.right_axis(), p.up_axis()), eye - p.origin()) < 0.f;
}

canvas_plane facing_plane(const canvas& c, glm::vec3 eye) {
  canvas_plane p = plane_of(c);
  p.flipped = mirrored_for(p, eye);
  return p;
}

}  // namespace engine
