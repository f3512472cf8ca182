#pragma once

// Camera description and the screen <-> world mapping shared by picking and rendering, so that
// what the launcher aims at is exactly what is drawn under the cursor.
//
// Conventions: the camera looks down its local -Z with +Y up (right-handed); screen coordinates
// are continuous with the origin at the viewport's top-left corner and y growing downward, so
// the center of pixel (i, j) is (i + 0.5, j + 0.5). Clip space depth is -1..1.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <optional>

namespace engine {

struct camera_params {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  float fov_y_degrees = 60.0f;
  float near_plane = 0.1f;
  float far_plane = 1000.0f;
  float aspect = 16.0f / 9.0f;  // width / height of the viewport it is drawn into
};

struct viewport {
  float x = 0.0f;
  float y = 0.0f;
  float width = 1.0f;
  float height = 1.0f;
};

struct ray {
  glm::vec3 origin{0.0f};
  glm::vec3 direction{0.0f, 0.0f, -1.0f};  // unit length
  float length = 0.0f;                     // from origin to the far plane
};

glm::mat4 view_matrix(const camera_params& cam);
glm::mat4 projection_matrix(const camera_params& cam);

// The ray through a screen point, starting on the near plane and ending on the far plane, so
// nothing the camera clips away can be picked. Empty for an empty viewport.
std::optional<ray> screen_ray(const camera_params& cam, float screen_x, float screen_y,
                              const viewport& vp);

// Where a world point lands on the screen (x, y as above, z = clip depth). Empty behind the
// camera.
std::optional<glm::vec3> world_to_screen(const camera_params& cam, glm::vec3 world,
                                         const viewport& vp);

}  // namespace engine
