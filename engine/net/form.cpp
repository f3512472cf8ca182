/*
 * Encodes name/value pairs for a form body or query, and checks bytes for strict UTF-8 by decoding
 * each sequence. form_body puts both halves of a pair through form_encode, so a '&' or '=' inside
 * a value cannot be mistaken for a separator.
 */
#include "engine/net/form.hpp"

#include <cstdint>

namespace engine {

std::string form_encode(std::string_view value) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size() * 3);
  for (const char ch : value) {
    // Unsigned, so that bytes from 0x80 up give valid table indexes: 0xE9 yields hex[14] and
    // hex[9], "%E9".
    const auto c = static_cast<unsigned char>(ch);
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (alnum || c == '-' || c == '_' || c == '.' || c == '*' || c == '(' || c == ')' || c == '~') {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0x0F]);
    }
  }
  return out;
}

std::string form_body(const form_fields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    // Even a pair of empty strings writes "=", so out is empty only before the first pair.
    if (!out.empty()) out.push_back('&');
    out += form_encode(name);
    out.push_back('=');
    out += form_encode(value);
  }
  return out;
}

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
    if (bytes.size() - i < len) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3Fu);
    }
    // The bytes C0 80 decode to 0, below the 0x80 that two bytes require, and are rejected as
    // overlong.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

}  // namespace engine
