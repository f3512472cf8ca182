#pragma once
// CPU-side meshes: generated primitives and a builder that composes them into
// stylised low-poly models. Everything here is flat-shaded (one normal per face)
// because the faceted look is the art style, and it is free of any GL state.

#include <cstdint>
#include <functional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/physics/shapes.hpp"

namespace engine {

struct vertex {
  glm::vec3 position{0.0f};
  glm::vec3 normal{0.0f, 1.0f, 0.0f};
  glm::vec2 uv{0.0f};
  glm::vec4 color{1.0f};
};

// A contiguous index range drawn with its own material.
struct submesh {
  std::uint32_t first_index = 0;
  std::uint32_t index_count = 0;
};

struct mesh_data {
  std::vector<vertex> vertices;
  std::vector<std::uint32_t> indices;  // triangles, counter-clockwise seen from the front
  std::vector<submesh> submeshes;      // empty means one submesh covering every index

  std::size_t submesh_count() const { return submeshes.empty() ? 1 : submeshes.size(); }
  submesh get_submesh(std::size_t i) const;
};

// One box type for the whole engine: the collision layer's.
aabb bounds(const mesh_data& m);

// Primitives centred on the origin. Cylinders and cones stand on +Y.
mesh_data make_box(glm::vec3 size);
mesh_data make_cylinder(float radius, float height, int segments);
mesh_data make_cone(float radius, float height, int segments);
mesh_data make_sphere(float radius, int segments, int rings);

// A grid on the XZ plane facing +Y. The optional height function displaces
// each grid corner (world x, z -> y); the optional colour function colours each
// triangle from its centre and normal, which gives terrain its banded low-poly look.
struct plane_options {
  glm::vec2 size{10.0f, 10.0f};
  int cells_x = 1;
  int cells_z = 1;
  std::function<float(float x, float z)> height;
  std::function<glm::vec4(glm::vec3 centre, glm::vec3 normal)> color;
};
mesh_data make_plane(const plane_options& options);

// Appends transformed primitives, each with its colour, into numbered submeshes.
// Submesh numbers are the material slots of the finished model.
class mesh_builder {
 public:
  mesh_builder& add(const mesh_data& part, const glm::mat4& transform, glm::vec4 color,
                    std::size_t submesh_index = 0);
  mesh_data build() const;

 private:
  struct part_list {
    std::vector<vertex> vertices;
    std::vector<std::uint32_t> indices;
  };
  std::vector<part_list> parts_;
};

// Transform shorthand for building models: translate, then rotate (Euler degrees XYZ), then scale.
glm::mat4 part_transform(glm::vec3 translate, glm::vec3 rotate_degrees = glm::vec3(0.0f),
                         glm::vec3 scale = glm::vec3(1.0f));

}  // namespace engine
