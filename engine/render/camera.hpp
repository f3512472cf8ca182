#pragma once
// A perspective camera that looks down its local -Z with +Y up. Screen coordinates are
// pixels with the origin at the top-left and y growing downward, the way input arrives.

#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

struct render_camera {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  float fov_y_degrees = 60.0f;
  float near_plane = 0.3f;
  float far_plane = 1000.0f;
};

struct camera_ray {
  glm::vec3 origin{0.0f};
  glm::vec3 direction{0.0f, 0.0f, -1.0f};  // unit length
};

glm::mat4 view_matrix(const render_camera& c);
glm::mat4 projection_matrix(const render_camera& c, float aspect);
// The ray from the camera through a pixel; screen_size is the viewport in pixels.
camera_ray screen_to_ray(const render_camera& c, glm::vec2 screen, glm::vec2 screen_size);
// Where a world point lands on screen (pixels, top-left origin); z is the view depth,
// negative when the point is behind the camera.
glm::vec3 world_to_screen(const render_camera& c, glm::vec3 world, glm::vec2 screen_size);
// A rotation that looks from `from` toward `to` with +Y as up.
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
  render_camera apply(const render_camera& c) const;

 private:
  std::uint32_t seed_;
  float duration_ = 0.0f;
  float elapsed_ = 0.0f;
  float amplitude_ = 0.0f;
  float frequency_ = 18.0f;
};

}  // namespace engine
