/*
 * Converts digits and look-alike letters one character at a time. Screen digits are replaced byte
 * by byte without decoding, while input passes through UTF-32, so broken bytes leave
 * normalise_input() as U+FFFD.
 */
#include "engine/text/persian.hpp"

#include "engine/text/utf8.hpp"

namespace engine {

std::string to_persian_digits(std::string_view utf8) {
  std::string out;
  // A digit grows from one byte to two, so double the input is the worst case.
  out.reserve(utf8.size() * 2);
  for (char ch : utf8) {
    if (ch >= '0' && ch <= '9') {
      append_utf8(out, U'\u06F0' + static_cast<char32_t>(ch - '0'));
    } else {
      out.push_back(ch);  // ASCII digits never sit inside a multi-byte sequence
    }
  }
  return out;
}

std::string normalise_input(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char32_t c : utf8_to_utf32(utf8)) {
    if (c == U'\u064A') {
      c = U'\u06CC';
    } else if (c == U'\u0643') {
      c = U'\u06A9';
    } else if (c >= U'\u06F0' && c <= U'\u06F9') {
      c = U'0' + (c - U'\u06F0');
    } else if (c >= U'\u0660' && c <= U'\u0669') {
      c = U'0' + (c - U'\u0660');
    }
    append_utf8(out, c);
  }
  return out;
}

}  // namespace engine
