/*
 * Checks that reply bytes are strict UTF-8 and strips run-dependent figures from libcurl's error
 * texts. The two functions are independent and keep no state beyond one compiled pattern.
 */
#include "engine/net/reply_text.hpp"

#include <cstdint>
#include <regex>

namespace engine {

bool valid_utf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // Sequence length and the smallest code point that needs it, from the lead byte.
    size_t len = 0;
    uint32_t cp = 0, least = 0;
    if ((lead & 0xE0) == 0xC0) {
      len = 2, cp = lead & 0x1Fu, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      len = 3, cp = lead & 0x0Fu, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      len = 4, cp = lead & 0x07u, least = 0x10000;
    } else {
      return false;
    }
    // Checked before the inner loop so that it cannot read past the end of a cut sequence.
    if (bytes.size() - i < len) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3Fu);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

std::string without_timing(std::string_view reason) {
  // Static, so the pattern is compiled once. Each phrase includes its leading blank, so "Timeout
  // after 1400 milliseconds with 0 bytes received" becomes just "Timeout".
  static const std::regex measured(R"( after \d+ (ms|milliseconds)| with \d+ (out of \d+ )?bytes received)");
  return std::regex_replace(std::string(reason), measured, "");
}

}  // namespace engine
