#pragma once
// The camera itself is the one picking uses (engine/physics/camera_ray.hpp), so a ray cast
// from a tap hits exactly what is drawn under it. This adds what only drawing needs.

#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/physics/camera_ray.hpp"

namespace engine {

// The camera with its aspect set for a target of `size` pixels.
camera_params fitted_to(camera_params c, glm::ivec2 size);

// The six planes (normal xyz pointing inside, w offset) of a view-projection's frustum.
struct frustum {
  glm::vec4 planes[6];
};
frustum frustum_of(const glm::mat4& view_proj);
// False only when the sphere is wholly outside; spheres near a corner may pass.
bool intersects(const frustum& f, glm::vec3 centre, float radius);

// A rotation that looks from `from` toward `to` with +Y as up (the camera looks down -Z).
glm::quat look_rotation(glm::vec3 from, glm::vec3 to);

// Shakes the camera by a decaying, smoothly wandering offset. Deterministic for a seed,
// so replays and screenshots repeat exactly.
class camera_shake {
 public:
  explicit camera_shake(std::uint32_t seed = 1) : seed_(seed) {}
  // A new shake replaces a weaker running one and never cuts a stronger one short.
  void start(float duration_seconds, float amplitude, float frequency_hz = 18.0f);
  void update(float dt);
  bool active() const { return elapsed_ < duration_; }
  // The offset in the camera's local axes at the current time.
  glm::vec3 offset() const;
  // The camera moved by the current offset.
  camera_params apply(const camera_params& c) const;

 private:
  std::uint32_t seed_;
  float duration_ = 0.0f;
  float elapsed_ = 0.0f;
  float amplitude_ = 0.0f;
  float frequency_ = 18.0f;
};

}  // namespace engine
