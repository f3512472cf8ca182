/*
 * Converts player profiles between typed values and the query-style string they travel in. Reading
 * is strict: every integer member, the ban flag, the star map and the token must be present and
 * within limits, or no profile comes back. Writing puts the same fields in a fixed order and fills
 * gaps in the star map with zeros. Both directions walk `profile_int_members`, whose order matches
 * the slots of `ints`.
 */
#include "protocol/profile.hpp"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

namespace separ::protocol {

std::optional<int32_t> parse_int32(std::string_view text) {
  if (text.empty() || text.front() == '+') return std::nullopt;
  int32_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be used up: "12x" stops early and "2147483648" is out of range, so both
  // are refused, while "-5" and "007" pass.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<std::map<int32_t, int32_t>> parse_star_map(std::string_view json,
                                                         const profile_limits& limits) {
  std::map<int32_t, int32_t> stars;
  // An empty text counts as no stars yet, not as an error.
  if (json.empty()) return stars;
  const auto doc = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  // Text that is not JSON parses to a discarded value, which is no object either, so this one test
  // covers both cases.
  if (!doc.is_object()) return std::nullopt;
  for (const auto& [key, value] : doc.items()) {
    const auto level = parse_int32(key);
    if (!level || *level < 0 || *level > limits.max_level) return std::nullopt;
    // A number written as 3.0 is a float to the parser and is turned away.
    if (!value.is_number_integer()) return std::nullopt;
    const auto s = value.get<int64_t>();
    if (s < 0 || s > 3) return std::nullopt;
    stars[*level] = static_cast<int32_t>(s);
  }
  return stars;
}

std::optional<profile_values> parse_profile(const form_params& params, const profile_limits& limits) {
  profile_values out;
  auto text_of = [&](std::string_view name) -> std::optional<std::string_view> {
    const auto r = params.get(name);
    // A missing name and one given with differing values fail alike. The same value repeated is
    // accepted.
    if (r.state != form_params::lookup::found) return std::nullopt;
    return r.value;
  };
  for (size_t i = 0; i < profile_int_members.size(); ++i) {
    const auto t = text_of(profile_int_members[i]);
    if (!t) return std::nullopt;
    const auto v = parse_int32(*t);
    if (!v) return std::nullopt;
    out.ints[i] = *v;
  }
  const auto ban = text_of("ban");
  if (!ban) return std::nullopt;
  const auto b = parse_int32(*ban);
  if (!b) return std::nullopt;
  out.ban = *b;
  const auto map = text_of("lvl_data");
  if (!map) return std::nullopt;
  auto stars = parse_star_map(*map, limits);
  if (!stars) return std::nullopt;
  out.stars = std::move(*stars);
  const auto token = text_of("alltoken");
  // The limit counts decoded bytes, not the longer encoded form.
  if (!token || token->size() > limits.max_token_bytes) return std::nullopt;
  // Copied, because the view points into `params`, which may not outlive the result.
  out.alltoken = std::string(*token);
  return out;
}

std::optional<profile_values> parse_profile_string(std::string_view text, const profile_limits& limits) {
  const auto params = parse_query(text);
  if (!params) return std::nullopt;
  return parse_profile(*params, limits);
}

// Levels 0 to `upto` are all written, and those above it are left out. Stars {2: 3} with `upto` 3
// give {"0":0,"1":0,"2":3,"3":0}; a negative `upto` gives {}.
std::string dense_star_map(const std::map<int32_t, int32_t>& stars, int32_t upto) {
  std::string out = "{";
  for (int32_t level = 0; level <= upto; ++level) {
    const auto it = stars.find(level);
    if (level > 0) out += ',';
    out += '"';
    out += std::to_string(level);
    out += "\":";
    out += std::to_string(it == stars.end() ? 0 : it->second);
  }
  out += '}';
  return out;
}

std::string build_profile_string(const profile_ints& ints, std::string_view star_map_json,
                                 std::string_view alltoken, int32_t ban) {
  std::string out;
  for (size_t i = 0; i < profile_int_members.size(); ++i) {
    // The star map sits between "allslot" and "alltoken"; every integer before it.
    out += '&';
    out += profile_int_members[i];
    out += '=';
    out += std::to_string(ints[i]);
  }
  // The map's quotes, braces, colons and commas are escaped here, so callers pass plain JSON.
  out += "&lvl_data=" + form_encode(star_map_json);
  out += "&alltoken=" + form_encode(alltoken);
  out += "&ban=" + std::to_string(ban);
  return out;
}

std::string build_profile_string(const profile_values& values) {
  // The floor of 0 keeps level 0 in the map even when the last level is negative.
  return build_profile_string(values.ints, dense_star_map(values.stars, std::max(0, values.lastlvl())),
                              values.alltoken, values.ban);
}

}  // namespace separ::protocol
