/*
 * Decides which data file names are acceptable and how a download request is answered, touching
 * neither disk nor socket. plan_package_reply draws the rest together: it compares If-Range with
 * the tag the caller passes, has parse_range_header read the Range text, and turns the result into
 * a status, an offset and a length. Unreadable or multiple ranges fall back to the whole file;
 * only a single readable range that selects no bytes gives 416.
 */
#include "server/package.hpp"

#include <charconv>
#include <cstdio>

namespace separ::server {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<uint64_t> read_u64(std::string_view s) {
  // Nineteen digits are at most 9999999999999999999, which fits in 64 bits, so from_chars cannot
  // overflow and its result needs no check.
  if (s.empty() || s.size() > 19) return std::nullopt;
  for (char c : s)
    if (!is_digit(c)) return std::nullopt;
  uint64_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

std::optional<byte_range> read_one(std::string_view spec) {
  spec = trim(spec);
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto a = spec.substr(0, dash);
  // A second dash lands in b, where read_u64 refuses it.
  const auto b = spec.substr(dash + 1);
  byte_range r;
  if (a.empty()) {
    // A bare "-" fails here, as read_u64 refuses empty text.
    const auto n = read_u64(b);
    if (!n) return std::nullopt;
    r.suffix = true;
    r.first = *n;
    return r;
  }
  const auto first = read_u64(a);
  if (!first) return std::nullopt;
  r.first = *first;
  if (!b.empty()) {
    const auto last = read_u64(b);
    if (!last || *last < *first) return std::nullopt;
    r.last = *last;
  }
  return r;
}

}  // namespace

bool is_package_file_name(std::string_view name) {
  constexpr std::string_view head = "main.", tail = ".obb";
  // The length test comes first so that head and tail cannot overlap and the subtraction below
  // cannot wrap.
  if (name.size() > 255 || name.size() <= head.size() + tail.size()) return false;
  if (name.substr(0, head.size()) != head || name.substr(name.size() - tail.size()) != tail) return false;
  auto rest = name.substr(head.size(), name.size() - head.size() - tail.size());
  size_t digits = 0;
  while (digits < rest.size() && is_digit(rest[digits])) ++digits;
  if (digits == 0 || digits > 10 || digits >= rest.size() || rest[digits] != '.') return false;
  return is_package_id(rest.substr(digits + 1));
}

bool is_package_id(std::string_view rest) {
  if (rest.empty() || rest.size() > 200) return false;
  // segment ("." segment)*, each segment a letter then letters, digits or "_".
  while (true) {
    const auto dot = rest.find('.');
    const auto seg = rest.substr(0, dot);
    // An empty segment means a leading, doubled or trailing dot.
    if (seg.empty() || !is_letter(seg.front())) return false;
    for (char c : seg)
      if (!is_letter(c) && !is_digit(c) && c != '_') return false;
    if (dot == std::string_view::npos) return true;
    rest.remove_prefix(dot + 1);
  }
}

parsed_range parse_range_header(std::string_view header) {
  header = trim(header);
  constexpr std::string_view unit = "bytes=";
  if (header.substr(0, unit.size()) != unit) return {};
  auto list = header.substr(unit.size());
  size_t count = 0;
  byte_range first;
  while (true) {
    const auto comma = list.find(',');
    const auto one = read_one(list.substr(0, comma));
    // One bad item spoils the list: "bytes=0-1,x" is invalid, not multiple.
    if (!one) return {};
    if (count++ == 0) first = *one;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  if (count > 1) return {range_kind::multiple, {}};
  return {range_kind::single, first};
}

std::string package_etag(uint64_t size, int64_t mtime_ns) {
  // Two numbers of at most 16 hexadecimal digits, two quotes, a dash and the final NUL take 36
  // bytes.
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                              static_cast<unsigned long long>(mtime_ns));
  return std::string(buf, static_cast<size_t>(n));
}

package_plan plan_package_reply(uint64_t size, std::string_view etag, std::optional<std::string_view> range,
                                std::optional<std::string_view> if_range) {
  package_plan whole{200, 0, size, {}};
  if (!range) return whole;
  // Weak tags never match here: a range needs byte-for-byte the same file.
  if (if_range && trim(*if_range) != etag) return whole;
  const auto p = parse_range_header(*range);
  if (p.kind != range_kind::single) return whole;
  const auto& r = p.range;
  uint64_t first = 0, last = 0;
  if (r.suffix) {
    if (r.first == 0 || size == 0) return {416, 0, 0, "bytes */" + std::to_string(size)};
    // With 1000 bytes, "-300" gives first 700 and last 999; "-5000" gives the whole file from 0,
    // still as a 206.
    first = r.first >= size ? 0 : size - r.first;
    last = size - 1;
  } else {
    // Also catches an empty file, so size - 1 below cannot wrap.
    if (r.first >= size) return {416, 0, 0, "bytes */" + std::to_string(size)};
    first = r.first;
    last = r.last ? std::min(*r.last, size - 1) : size - 1;
  }
  return {206, first, last - first + 1,
          "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size)};
}

}  // namespace separ::server
