#pragma once
// Colours written in data as "#rrggbb".
#include <charconv>
#include <optional>
#include <string_view>

#include <glm/vec4.hpp>

namespace engine {

// "#rrggbb" (either case) as an opaque colour; nothing for any other text. Each pair is two hex
// digits and nothing else: no sign, no blank, no shorter or longer form.
inline std::optional<glm::vec4> read_hex_colour(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  float channel[3];
  for (int i = 0; i < 3; ++i) {
    unsigned v = 0;  // unsigned: from_chars then takes no sign
    const char* first = text.data() + 1 + 2 * i;
    auto [end, ec] = std::from_chars(first, first + 2, v, 16);
    if (ec != std::errc() || end != first + 2) return std::nullopt;
    channel[i] = float(v) / 255.f;
  }
  return glm::vec4{channel[0], channel[1], channel[2], 1.f};
}

}  // namespace engine
