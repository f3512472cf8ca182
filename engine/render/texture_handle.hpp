#pragma once
#include <cstdint>

namespace engine {

// Names a texture owned by a renderer; 0 is no texture.
struct texture_handle {
  std::uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(texture_handle, texture_handle) = default;
};

// Names a mesh uploaded to a renderer; 0 is no mesh.
struct mesh_handle {
  std::uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(mesh_handle, mesh_handle) = default;
};

}  // namespace engine
