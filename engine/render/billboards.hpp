#pragma once
// Camera-facing geometry built on the CPU: line strips, health bars, labels, ground decals.
// All of it lands in one vertex format drawn by the sprite pass.

#include <array>
#include <span>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

struct sprite_vertex {
  glm::vec3 position{0.0f};
  glm::vec2 uv{0.0f};
  glm::vec4 color{1.0f};
};

using quad = std::array<sprite_vertex, 4>;  // corners counter-clockwise from bottom-left

// The axes a camera-facing quad spans.
struct facing {
  glm::vec3 right{1.0f, 0.0f, 0.0f};
  glm::vec3 up{0.0f, 1.0f, 0.0f};
};

// A quad of `size` centred at anchor + right*offset.x + up*offset.y.
quad facing_quad(glm::vec3 anchor, glm::vec2 offset, glm::vec2 size, facing axes, glm::vec4 uv_rect,
                 glm::vec4 color);

struct bar {
  glm::vec3 anchor{0.0f};  // centre of the bar in world space
  glm::vec2 size{1.2f, 0.16f};
  float fill = 1.0f;        // 0..1, clamped
  float border = 0.03f;     // background margin around the fill
  glm::vec4 background{0.05f, 0.05f, 0.05f, 0.8f};
  glm::vec4 fill_color{0.3f, 0.9f, 0.3f, 1.0f};
  bool fill_from_right = false;
};

struct bar_quads {
  quad background;
  quad fill;
  bool has_fill = false;  // no fill quad at all when empty
};
bar_quads bar_geometry(const bar& b, facing axes);

// Camera-facing ribbon through the points: two vertices per point, emitted as a triangle
// list. uv.y runs 0..1 across the width so the shader can soften the edges.
void line_geometry(std::span<const glm::vec3> points, float width, glm::vec4 color, glm::vec3 camera_position,
                   std::vector<sprite_vertex>& out);

// A flat quad on the ground (normal +Y) rotated about Y.
quad ground_quad(glm::vec3 centre, glm::vec2 size, float rotation_radians, glm::vec4 color);

// Appends a quad as two triangles.
void append_quad(const quad& q, std::vector<sprite_vertex>& out);

}  // namespace engine
