#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <optional>
#include <variant>

namespace engine {

// Shapes are given in their collider's local frame; the collider's pose places them in the
// world. With an identity pose the numbers are world coordinates.
struct sphere_shape {
  glm::vec3 center{0.0f};
  float radius = 0.5f;
};

struct box_shape {
  glm::vec3 center{0.0f};
  glm::vec3 half_extents{0.5f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// The points within `radius` of the segment a..b.
struct capsule_shape {
  glm::vec3 a{0.0f, -0.5f, 0.0f};
  glm::vec3 b{0.0f, 0.5f, 0.0f};
  float radius = 0.5f;

  // half_height is the distance from the center to either end point, caps not included: a
  // capsule's total length along its axis is 2 * (half_height + radius).
  static capsule_shape from_axis(glm::vec3 center, glm::vec3 axis, float half_height,
                                 float radius);
};

using shape = std::variant<sphere_shape, box_shape, capsule_shape>;

struct pose {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

struct aabb {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};

  bool overlaps(const aabb& o) const {
    return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y &&
           min.z <= o.max.z && o.min.z <= max.z;
  }
};

enum class shape_kind : std::uint8_t { sphere, box, capsule };

// A shape placed in the world, in the form the tests want: box axes as a matrix instead of a
// quaternion, so that a pair test does not rebuild them.
struct posed_shape {
  shape_kind kind = shape_kind::sphere;
  glm::vec3 p0{0.0f};    // sphere and box center, capsule end a
  glm::vec3 p1{0.0f};    // capsule end b
  glm::vec3 half{0.0f};  // box half extents
  glm::mat3 axes{1.0f};  // box local axes as columns
  float radius = 0.0f;   // sphere and capsule
  glm::vec3 bound_center{0.0f};  // a sphere around the whole shape, for ray culling
  float bound_radius = 0.0f;

  static posed_shape from(const shape& s, const pose& p = {});
  aabb bounds() const;
};

struct shape_ray_hit {
  float distance = 0.0f;
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
};

// All tests count a touching boundary as overlapping (distance <= sum of radii), so that a
// blast radius reaching exactly to a hull hits it.
bool overlaps(const posed_shape& a, const posed_shape& b);

// Squared distance from a point to the shape; 0 inside.
float distance_sq(const posed_shape& s, glm::vec3 point);
glm::vec3 closest_point(const posed_shape& s, glm::vec3 point);

// `direction` must be unit length. A ray starting inside the shape hits at distance 0 with the
// normal facing back along the ray. A tangent ray hits.
std::optional<shape_ray_hit> intersect_ray(const posed_shape& s, glm::vec3 origin,
                                           glm::vec3 direction, float max_distance);

// Squared distance between the segments p0..p1 and q0..q1.
float segment_segment_distance_sq(glm::vec3 p0, glm::vec3 p1, glm::vec3 q0, glm::vec3 q1);
// Squared distance from the segment p..p+d (in the box's frame) to the box [-half, half].
float segment_box_distance_sq(glm::vec3 p, glm::vec3 d, glm::vec3 half);

}  // namespace engine
