#include "engine/render/image.hpp"

#include <algorithm>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace engine {

void flip_rows(image& img) {
  const std::size_t row = static_cast<std::size_t>(img.width) * img.channels;
  for (int y = 0; y < img.height / 2; ++y) {
    auto* a = img.pixels.data() + row * y;
    auto* b = img.pixels.data() + row * (img.height - 1 - y);
    std::swap_ranges(a, a + row, b);
  }
}

bool save_png(const std::string& path, const image& img) {
  if (img.empty() || img.pixels.size() < static_cast<std::size_t>(img.width) * img.height * img.channels) {
    return false;
  }
  return stbi_write_png(path.c_str(), img.width, img.height, img.channels, img.pixels.data(),
                        img.width * img.channels) != 0;
}

}  // namespace engine
