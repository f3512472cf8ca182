/*
 * Reads dotted version texts into lists of numbers and compares two such lists. A text that does
 * not parse comes back as nothing, which update_available turns into "no update", so callers can
 * pass raw strings without checking them first.
 */
#include "game/menu/version_check.hpp"

#include <algorithm>
#include <charconv>

namespace game {

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::optional<std::vector<uint32_t>> parse_dotted_version(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::vector<uint32_t> fields;
  size_t start = 0;
  while (true) {
    // At the last field find returns npos, and min turns that into the text's size. "2.10" gives
    // "2" up to 1, then "10" up to 4, which ends the loop; "2." leaves an empty second field and
    // is refused.
    const size_t dot = std::min(text.find('.', start), text.size());
    const std::string_view field = text.substr(start, dot - start);
    // from_chars alone would take a leading minus; every byte must be a digit.
    if (field.empty() || !std::all_of(field.begin(), field.end(), is_digit)) return std::nullopt;
    uint32_t value = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    // Reached with digits alone, so what fails here is a number too large for the field, such as
    // 4294967296.
    if (ec != std::errc{} || end != field.data() + field.size()) return std::nullopt;
    fields.push_back(value);
    if (dot == text.size()) return fields;
    start = dot + 1;
  }
}

int compare_versions(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  const size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const uint32_t x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
    // The first difference decides: for 1.10 against 1.9.5 the second field gives 1 and the 5 is
    // not looked at.
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool update_available(std::string_view own, std::string_view offered) {
  const auto mine = parse_dotted_version(own), theirs = parse_dotted_version(offered);
  return mine && theirs && compare_versions(*theirs, *mine) > 0;
}

}  // namespace game
