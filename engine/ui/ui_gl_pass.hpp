#pragma once
// Draws the UI's draw list on top of the frame: screen-space triangles in pixels, pictures from
// textures this pass owns, glyphs from the UI's atlas pages, scissored where the list clips.
// Needs the current GL context for its whole life.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

class ui_system;

class ui_gl_pass {
public:
  static std::unique_ptr<ui_gl_pass> create(std::string& error);
  ~ui_gl_pass();
  ui_gl_pass(const ui_gl_pass&) = delete;
  ui_gl_pass& operator=(const ui_gl_pass&) = delete;

  // A picture for ui_image; channels 1 (coverage, drawn white) or 4, rows top first. 0 on error.
  uint32_t create_texture(int width, int height, int channels, const std::uint8_t* pixels);

  // Lays nothing out: draws the list the UI built this frame.
  void draw(ui_system& ui, glm::ivec2 screen);

private:
  ui_gl_pass() = default;
  struct impl;
  std::unique_ptr<impl> impl_;
};

}  // namespace engine
