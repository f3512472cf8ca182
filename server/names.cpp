/*
 * Brings names to one stored spelling and compares secret keys. Both normalisers run the same
 * steps: trim, fold some characters, cut to the limit, trim again. The functions work on bytes and
 * look at UTF-8 structure only to count code points or match two-byte letters.
 */
#include "server/names.hpp"

namespace separ::server {

std::string truncate_utf8(std::string_view s, size_t max_chars) {
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // A byte of the form 10xxxxxx continues a code point and any other starts one. The cut falls
    // just before a start, so no letter is halved.
    if ((c & 0xC0) != 0x80) {
      if (chars == max_chars) return std::string(s.substr(0, i));
      ++chars;
    }
  }
  return std::string(s);
}

std::string_view trim_blanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string normalise_username(std::string_view name, size_t max_chars) {
  std::string out(trim_blanks(name));
  if (out.find('@') != std::string::npos)
    for (auto& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // Cut after the trim so that trailing blanks never count against the limit, and trim again
  // so that a cut never leaves one.
  return std::string(trim_blanks(truncate_utf8(out, max_chars)));
}

std::string normalise_displayname(std::string_view name, size_t max_chars) {
  // U+064A ARABIC YEH -> U+06CC FARSI YEH, U+0643 ARABIC KAF -> U+06A9 KEHEH (all two bytes).
  std::string out(trim_blanks(name));
  // The replacements are also two bytes long, so folding works in place and the length stays the
  // same.
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    const auto a = static_cast<unsigned char>(out[i]), b = static_cast<unsigned char>(out[i + 1]);
    if (a == 0xD9 && b == 0x8A) {
      out[i] = static_cast<char>(0xDB);
      out[i + 1] = static_cast<char>(0x8C);
      ++i;
    } else if (a == 0xD9 && b == 0x83) {
      out[i] = static_cast<char>(0xDA);
      out[i + 1] = static_cast<char>(0xA9);
      ++i;
    }
  }
  return std::string(trim_blanks(truncate_utf8(out, max_chars)));
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  const size_t n = a.size() > b.size() ? a.size() : b.size();
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  // Runs to the longer length, with zeros standing in for the shorter text; diff already holds 1
  // when the lengths differ.
  for (size_t i = 0; i < n; ++i) {
    const auto x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
    const auto y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
    diff |= x ^ y;
  }
  return diff == 0;
}

}  // namespace separ::server
