#include "engine/render/camera.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

camera_params fitted_to(camera_params c, glm::ivec2 size) {
  if (size.x > 0 && size.y > 0) c.aspect = static_cast<float>(size.x) / static_cast<float>(size.y);
  return c;
}

glm::quat look_rotation(glm::vec3 from, glm::vec3 to) {
  const glm::vec3 forward = glm::normalize(to - from);
  glm::vec3 up{0.0f, 1.0f, 0.0f};
  if (std::abs(glm::dot(forward, up)) > 0.999f) up = {0.0f, 0.0f, -1.0f};
  // quatLookAt builds the rotation whose -Z is `forward`, matching the camera convention.
  return glm::quatLookAt(forward, up);
}

void camera_shake::start(float duration_seconds, float amplitude, float frequency_hz) {
  const float remaining = active() ? amplitude_ * (1.0f - elapsed_ / duration_) : 0.0f;
  if (amplitude < remaining) return;
  duration_ = std::max(duration_seconds, 0.0f);
  amplitude_ = amplitude;
  frequency_ = frequency_hz;
  elapsed_ = 0.0f;
}

void camera_shake::update(float dt) { elapsed_ = std::min(elapsed_ + dt, duration_); }

glm::vec3 camera_shake::offset() const {
  if (!active()) return glm::vec3(0.0f);
  const float decay = 1.0f - elapsed_ / duration_;
  const float t = elapsed_ * frequency_;
  // Sums of incommensurate sines give a smooth wander that never settles into a visible cycle.
  const float p = static_cast<float>(seed_ % 1000u) * 0.731f;
  const glm::vec3 wave{std::sin(t * 6.283f + p) * 0.6f + std::sin(t * 2.71f * 6.283f + p * 1.3f) * 0.4f,
                       std::sin(t * 1.37f * 6.283f + p * 2.1f) * 0.6f + std::sin(t * 3.3f * 6.283f + p) * 0.4f,
                       std::sin(t * 0.83f * 6.283f + p * 0.7f) * 0.3f};
  return wave * (amplitude_ * decay * decay);
}

camera_params camera_shake::apply(const camera_params& c) const {
  camera_params out = c;
  out.position += c.rotation * offset();
  return out;
}

}  // namespace engine
