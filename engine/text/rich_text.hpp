#pragma once
// Colour markup in UI strings: `<color=#RRGGBB>...</color>`, nestable. Anything else that looks
// like a tag (an unknown name, a malformed colour, a close with nothing open) stays in the text
// as typed, so a translator's stray '<' is shown rather than swallowed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct rgba8 {
  uint8_t r = 255, g = 255, b = 255, a = 255;
  friend bool operator==(const rgba8&, const rgba8&) = default;
};

// [begin, end) in code points of rich_text::text.
struct color_span {
  uint32_t begin = 0;
  uint32_t end = 0;
  rgba8 color;
};

struct rich_text {
  std::u32string text;            // logical text with the markup removed
  std::vector<color_span> spans;  // sorted, disjoint, covering all of text
};

rich_text parse_rich_text(std::string_view utf8, rgba8 default_color);

}  // namespace engine
