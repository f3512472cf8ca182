/*
 * Turns names and values into form encoding and back. Writing goes from `form_body` through
 * `append_form_field` to `form_encode`. Reading starts in `parse_query`, which cuts the raw text
 * at its separators, decodes the pieces with `form_decode` and gathers them in a `form_params`.
 * Decoding is all or nothing: one bad piece rejects the whole query.
 */
#include "protocol/form.hpp"

#include <cstdint>

namespace separ::protocol {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Rejects overlong forms, surrogates and values past U+10FFFF, so that two spellings of one
// name can never reach storage as different accounts.
bool valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      // A continuation byte in first place, or a lead byte of 0xF8 and above, starts no character.
      return false;
    }
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: D8 B3 gives 0x18, then 0x18 * 64 + 0x33 = 0x633.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Smallest code point that needs each length, indexed by length. C0 AF decodes to 0x2F, below
    // the 0x80 that two bytes require, so it is refused as overlong.
    static constexpr uint32_t min_for_len[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min_for_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

}  // namespace

std::optional<std::string> form_decode(std::string_view encoded) {
  std::string out;
  out.reserve(encoded.size());
  for (size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // An escape needs three characters, counting the "%". "%4" leaves two and fails here, before
      // the reads below could pass the end.
      if (encoded.size() - i < 3) return std::nullopt;
      const int hi = hex_value(encoded[i + 1]);
      const int lo = hex_value(encoded[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // "%41" gives 4 * 16 + 1 = 65, the letter A. The loop's own step covers the "%", so only the
      // two digits are skipped.
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  // A NUL would cut the value short in C-string interfaces (libpq binds parameters that way),
  // so one spelling could reach two accounts.
  if (out.find('\0') != std::string::npos || !valid_utf8(out)) return std::nullopt;
  return out;
}

std::string form_encode(std::string_view value) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  // Three characters per byte is the worst case, so the string does not grow again.
  out.reserve(value.size() * 3);
  for (const char ch : value) {
    // Unsigned, so that bytes from 0x80 up give a digit index of 0 to 15 and not a negative one.
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == '*' || c == '(' || c == ')' ||
                       c == '~';
    if (plain) {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      // A literal "+" also ends up here, as "%2B"; left bare it would come back as a blank.
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
  }
  return out;
}

void append_form_field(std::string& out, std::string_view name, std::string_view value) {
  if (!out.empty()) out.push_back('&');
  out += form_encode(name);
  out.push_back('=');
  out += form_encode(value);
}

std::string form_body(const form_fields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) append_form_field(out, name, value);
  return out;
}

// The returned value is a view into this object's own strings. It must not be used after the
// object is gone or after `add`, which may move them. With a=1 and a=1 the result is found; with
// a=1 and a=2 it is a conflict with an empty value.
form_params::result form_params::get(std::string_view name) const {
  result r;
  for (const auto& [n, v] : items_) {
    if (n != name) continue;
    if (r.state == lookup::absent) {
      r = {lookup::found, v};
    } else if (r.value != v) {
      return {lookup::conflict, {}};
    }
  }
  return r;
}

std::vector<std::string_view> form_params::all(std::string_view name) const {
  std::vector<std::string_view> out;
  for (const auto& [n, v] : items_)
    if (n == name) out.push_back(v);
  return out;
}

std::optional<form_params> parse_query(std::string_view query) {
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  form_params params;
  while (!query.empty()) {
    const size_t amp = query.find('&');
    // Split before decoding, so an encoded "%26" or "%3D" stays part of the data.
    const std::string_view segment = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (segment.empty()) continue;
    // Only the first "=" divides: "a=b=c" is the name a with the value "b=c".
    const size_t eq = segment.find('=');
    auto name = form_decode(segment.substr(0, eq));
    auto value = form_decode(eq == std::string_view::npos ? std::string_view{} : segment.substr(eq + 1));
    if (!name || !value) return std::nullopt;
    params.add(std::move(*name), std::move(*value));
  }
  return params;
}

}  // namespace separ::protocol
