/*
 * Provides what drawing needs around a camera: aspect fitting, frustum planes for culling spheres,
 * a look-at rotation and a shake. The shake runs on its own clock: start sets it, update advances
 * it, and offset and apply only read it, so they give the same result until the next update.
 */
#include "engine/render/camera.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

camera_params fitted_to(camera_params c, glm::ivec2 size) {
  // A target with no area keeps the aspect the camera came with, which avoids a division by zero.
  if (size.x > 0 && size.y > 0) c.aspect = static_cast<float>(size.x) / static_cast<float>(size.y);
  return c;
}

frustum frustum_of(const glm::mat4& m) {
  // Rows of the matrix combine into the clip planes (Gribb and Hartmann).
  const glm::vec4 row0{m[0][0], m[1][0], m[2][0], m[3][0]};
  const glm::vec4 row1{m[0][1], m[1][1], m[2][1], m[3][1]};
  const glm::vec4 row2{m[0][2], m[1][2], m[2][2], m[3][2]};
  const glm::vec4 row3{m[0][3], m[1][3], m[2][3], m[3][3]};
  // Left, right, bottom, top, near, far. The near plane row3 + row2 fits a clip depth running from
  // -w to w.
  frustum f{{row3 + row0, row3 - row0, row3 + row1, row3 - row1, row3 + row2, row3 - row2}};
  // Unit normals make dot plus w a true distance, which intersects compares with the radius.
  for (auto& p : f.planes) p /= glm::length(glm::vec3(p));
  return f;
}

bool intersects(const frustum& f, glm::vec3 centre, float radius) {
  for (const auto& p : f.planes) {
    if (glm::dot(glm::vec3(p), centre) + p.w < -radius) return false;
  }
  return true;
}

glm::quat look_rotation(glm::vec3 from, glm::vec3 to) {
  const glm::vec3 forward = glm::normalize(to - from);
  glm::vec3 up{0.0f, 1.0f, 0.0f};
  // Within about 2.6 degrees of vertical, +Y is nearly parallel to forward and gives no stable
  // right axis, so -Z serves as up.
  if (std::abs(glm::dot(forward, up)) > 0.999f) up = {0.0f, 0.0f, -1.0f};
  // quatLookAt builds the rotation whose -Z is `forward`, matching the camera convention.
  return glm::quatLookAt(forward, up);
}

void camera_shake::start(float duration_seconds, float amplitude, float frequency_hz) {
  // Halfway through a shake of amplitude 1 this is 0.5, so a new one of 0.4 is ignored.
  const float remaining = active() ? amplitude_ * (1.0f - elapsed_ / duration_) : 0.0f;
  if (amplitude < remaining) return;
  duration_ = std::max(duration_seconds, 0.0f);
  amplitude_ = amplitude;
  frequency_ = frequency_hz;
  elapsed_ = 0.0f;
}

void camera_shake::update(float dt) { elapsed_ = std::min(elapsed_ + dt, duration_); }

glm::vec3 camera_shake::offset() const {
  // Also keeps a zero duration_ out of the division below.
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
