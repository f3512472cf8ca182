/*
 * Flips, saves and loads 8-bit images through stb. The two IMPLEMENTATION macros compile stb's
 * code into this source, so defining them in another one would clash at link time.
 */
#include "engine/render/image.hpp"

#include <algorithm>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace engine {

void flip_rows(image& img) {
  const std::size_t row = static_cast<std::size_t>(img.width) * img.channels;
  // The middle row of an odd height stays put: with 5 rows, 0 swaps with 4 and 1 with 3.
  for (int y = 0; y < img.height / 2; ++y) {
    auto* a = img.pixels.data() + row * y;
    auto* b = img.pixels.data() + row * (img.height - 1 - y);
    std::swap_ranges(a, a + row, b);
  }
}

bool save_png(const std::string& path, const image& img) {
  // stb trusts the dimensions, so a short buffer would be read past its end.
  if (img.empty() || img.pixels.size() < static_cast<std::size_t>(img.width) * img.height * img.channels) {
    return false;
  }
  return stbi_write_png(path.c_str(), img.width, img.height, img.channels, img.pixels.data(),
                        img.width * img.channels) != 0;
}

std::optional<image> load_image(const std::string& path, int channels) {
  if (channels != 1 && channels != 4) return std::nullopt;
  int w = 0, h = 0, file_channels = 0;
  stbi_uc* data = stbi_load(path.c_str(), &w, &h, &file_channels, channels);
  if (!data) return std::nullopt;
  image img{w, h, channels, {}};
  // stb has already converted to `channels`, so file_channels plays no part in the size.
  img.pixels.assign(data, data + static_cast<std::size_t>(w) * h * channels);
  stbi_image_free(data);
  return img;
}

}  // namespace engine
