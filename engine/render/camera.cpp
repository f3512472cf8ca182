#include "engine/render/camera.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

glm::mat4 view_matrix(const render_camera& c) {
  const glm::mat4 world = glm::translate(glm::mat4(1.0f), c.position) * glm::mat4_cast(c.rotation);
  return glm::inverse(world);
}

glm::mat4 projection_matrix(const render_camera& c, float aspect) {
  return glm::perspective(glm::radians(c.fov_y_degrees), aspect, c.near_plane, c.far_plane);
}

camera_ray screen_to_ray(const render_camera& c, glm::vec2 screen, glm::vec2 screen_size) {
  const float aspect = screen_size.x / screen_size.y;
  const float t = std::tan(glm::radians(c.fov_y_degrees) * 0.5f);
  const float nx = (screen.x / screen_size.x) * 2.0f - 1.0f;
  const float ny = 1.0f - (screen.y / screen_size.y) * 2.0f;
  const glm::vec3 local{nx * t * aspect, ny * t, -1.0f};
  return {c.position, glm::normalize(c.rotation * local)};
}

glm::vec3 world_to_screen(const render_camera& c, glm::vec3 world, glm::vec2 screen_size) {
  const glm::vec4 v = view_matrix(c) * glm::vec4(world, 1.0f);
  const glm::vec4 clip = projection_matrix(c, screen_size.x / screen_size.y) * v;
  const glm::vec2 ndc = glm::vec2(clip) / (std::abs(clip.w) > 1e-6f ? clip.w : 1e-6f);
  return {(ndc.x * 0.5f + 0.5f) * screen_size.x, (0.5f - ndc.y * 0.5f) * screen_size.y, -v.z};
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

render_camera camera_shake::apply(const render_camera& c) const {
  render_camera out = c;
  out.position += c.rotation * offset();
  return out;
}

}  // namespace engine
