/*
 * Strips colour tags in one pass over the decoded text and records which colour each remaining
 * code point has. A stack holds the open colours with its top as the current one, and push_char()
 * writes text and spans together so that they cannot drift apart.
 */
#include "engine/text/rich_text.hpp"

#include "engine/text/utf8.hpp"

#include <optional>

namespace engine {

namespace {

std::optional<uint8_t> hex_byte(char32_t hi, char32_t lo) {
  auto nibble = [](char32_t c) -> int {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
  };
  const int h = nibble(hi), l = nibble(lo);
  if (h < 0 || l < 0) return std::nullopt;
  return static_cast<uint8_t>(h * 16 + l);
}

// Length of an opening colour tag at `s` (and its colour), or 0.
size_t open_tag(std::u32string_view s, rgba8 base, rgba8& out) {
  constexpr std::u32string_view prefix = U"<color=#";
  if (s.substr(0, prefix.size()) != prefix) return 0;
  // The prefix has 8 characters, then come six hex digits and the '>', so a tag is exactly 15
  // long.
  const size_t len = prefix.size() + 7;
  if (s.size() < len || s[len - 1] != U'>') return 0;
  auto hex = s.substr(prefix.size(), 6);
  auto r = hex_byte(hex[0], hex[1]), g = hex_byte(hex[2], hex[3]), b = hex_byte(hex[4], hex[5]);
  if (!r || !g || !b) return 0;
  // Tags carry no alpha, so a faded default colour keeps its fade inside them.
  out = rgba8{*r, *g, *b, base.a};
  return len;
}

}  // namespace

rich_text parse_rich_text(std::string_view utf8, rgba8 default_color) {
  constexpr std::u32string_view close = U"</color>";
  const std::u32string in = utf8_to_utf32(utf8);
  const std::u32string_view view = in;
  rich_text out;
  out.text.reserve(in.size());
  // The default colour at the bottom is never popped, so stack.back() is valid throughout.
  std::vector<rgba8> stack{default_color};

  auto push_char = [&](char32_t c) {
    const auto at = static_cast<uint32_t>(out.text.size());
    out.text.push_back(c);
    // Extends the last span while the colour stays the same, so a tag that repeats the current
    // colour adds no span.
    if (!out.spans.empty() && out.spans.back().end == at && out.spans.back().color == stack.back()) {
      out.spans.back().end = at + 1;
    } else {
      out.spans.push_back({at, at + 1, stack.back()});
    }
  };

  size_t i = 0;
  while (i < view.size()) {
    if (view[i] == U'<') {
      rgba8 c;
      if (size_t n = open_tag(view.substr(i), default_color, c)) {
        stack.push_back(c);
        i += n;
        continue;
      }
      if (stack.size() > 1 && view.substr(i, close.size()) == close) {
        stack.pop_back();
        i += close.size();
        continue;
      }
    }
    push_char(view[i]);
    ++i;
  }
  return out;
}

}  // namespace engine
