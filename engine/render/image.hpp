#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// Pixels stored top row first, tightly packed.
struct image {
  int width = 0;
  int height = 0;
  int channels = 4;
  std::vector<std::uint8_t> pixels;

  bool empty() const { return width <= 0 || height <= 0; }
  const std::uint8_t* at(int x, int y) const { return &pixels[(static_cast<std::size_t>(y) * width + x) * channels]; }
};

// GL reads rows bottom first; images are kept top first like every file format.
void flip_rows(image& img);
// False when the file cannot be written.
bool save_png(const std::string& path, const image& img);
// A PNG (or JPEG, TGA, BMP) as RGBA, or with `channels` 1 as grey; empty when unreadable.
std::optional<image> load_image(const std::string& path, int channels = 4);

}  // namespace engine
