/*
 * Builds a camera's view and projection matrices and maps between screen points and world space.
 * screen_ray works straight from the field of view and pose, while world_to_screen goes through
 * both matrices, so a change of convention has to reach both.
 */
#include "engine/physics/camera_ray.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace engine {

glm::mat4 view_matrix(const camera_params& cam) {
  // The conjugate is the inverse only for a unit quaternion, hence the normalize first.
  const glm::mat4 rot = glm::mat4_cast(glm::conjugate(glm::normalize(cam.rotation)));
  return rot * glm::translate(glm::mat4(1.0f), -cam.position);
}

glm::mat4 projection_matrix(const camera_params& cam) {
  return glm::perspectiveRH_NO(glm::radians(cam.fov_y_degrees), cam.aspect, cam.near_plane,
                               cam.far_plane);
}

std::optional<ray> screen_ray(const camera_params& cam, float screen_x, float screen_y,
                              const viewport& vp) {
  if (!(vp.width > 0.0f) || !(vp.height > 0.0f)) return std::nullopt;
  const float ndc_x = 2.0f * (screen_x - vp.x) / vp.width - 1.0f;
  const float ndc_y = 1.0f - 2.0f * (screen_y - vp.y) / vp.height;
  const float tan_half = std::tan(glm::radians(cam.fov_y_degrees) * 0.5f);
  // A point at depth 1 in front of the camera; scaling it reaches the near and far planes.
  const glm::vec3 local{ndc_x * tan_half * cam.aspect, ndc_y * tan_half, -1.0f};
  const glm::quat rot = glm::normalize(cam.rotation);
  const glm::vec3 along = rot * local;
  const float per_depth = glm::length(local);
  ray r;
  r.direction = along / per_depth;
  // Plane distances are depths, so they scale `along`, not the unit direction: with per_depth 1.25
  // and planes at 1 and 101, the length is 125.
  r.origin = cam.position + along * cam.near_plane;
  r.length = (cam.far_plane - cam.near_plane) * per_depth;
  return r;
}

std::optional<glm::vec3> world_to_screen(const camera_params& cam, glm::vec3 world,
                                         const viewport& vp) {
  const glm::vec4 clip = projection_matrix(cam) * view_matrix(cam) * glm::vec4(world, 1.0f);
  // w is the depth in front of the camera; dividing by a negative one would mirror the point.
  if (clip.w <= 0.0f) return std::nullopt;
  const glm::vec3 ndc = glm::vec3(clip) / clip.w;
  return glm::vec3{vp.x + (ndc.x + 1.0f) * 0.5f * vp.width,
                   vp.y + (1.0f - ndc.y) * 0.5f * vp.height, ndc.z};
}

}  // namespace engine
