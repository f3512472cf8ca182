#pragma once
// The profile string: the whole profile in query form, as the game uploads it with "uptpl" and
// "crtuser". The game writes it from this table and the server reads it by the same table; its
// members are read by name, so their order on the wire does not matter.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/form.hpp"

namespace separ::protocol {

// One integer member: its name on the wire and where the game's profile keeps it. A stock
// member's key is the missile id; the profile keeps the stock under id + "_count".
struct profile_member {
  std::string_view wire;
  std::string_view key;
  bool stock = false;
};

// The integer members, in the order the game writes them. The wire names are the server's:
// the stock kept under "sejil_new_count" travels as "sejil", the highest open level
// ("lvlcanplay") as "lastlvl", the star total ("all_diamonds") as "diamonds".
inline constexpr std::array<profile_member, 25> profile_members = {{
    {"diamonds", "all_diamonds"},
    {"money", "money"},
    {"lastlvl", "lvlcanplay"},
    {"oghab", "oghab", true},
    {"oghab3", "oghab3", true},
    {"oghab5", "oghab5", true},
    {"hoot", "hoot", true},
    {"fajr", "fajr", true},
    {"fajr_slow", "fajr_slow", true},
    {"shahab", "shahab", true},
    {"shahab_mine", "shahab_mine", true},
    {"fateh110", "fateh110", true},
    {"fateh313", "fateh313", true},
    {"tochka", "tochka", true},
    {"ghadr", "ghadr", true},
    {"sejil", "sejil_new", true},
    {"sejil_fire", "sejil_fire", true},
    {"fattah", "fattah", true},
    {"fattah_electro", "fattah_electro", true},
    {"ghasem", "ghasem", true},
    {"karar", "karar", true},
    {"shahed", "shahed", true},
    {"arash", "arash", true},
    {"f14", "f14", true},
    {"allslot", "allslot"},
}};

// The wire names alone, in the same order: what the server reads, stores and returns.
inline constexpr std::array<std::string_view, profile_members.size()> profile_int_members = [] {
  std::array<std::string_view, profile_members.size()> names{};
  for (size_t i = 0; i < names.size(); ++i) names[i] = profile_members[i].wire;
  return names;
}();

// The index of an integer member by wire name, or nothing.
constexpr std::optional<size_t> profile_int_index(std::string_view name) {
  for (size_t i = 0; i < profile_int_members.size(); ++i)
    if (profile_int_members[i] == name) return i;
  return std::nullopt;
}

namespace detail {
// Fails the build when the name is not in the table, so an index can never point elsewhere.
consteval size_t member_index(std::string_view name) {
  const auto i = profile_int_index(name);
  if (!i) throw "not a member of the profile string";
  return *i;
}
}  // namespace detail
inline constexpr size_t member_diamonds = detail::member_index("diamonds");
inline constexpr size_t member_money = detail::member_index("money");
inline constexpr size_t member_lastlvl = detail::member_index("lastlvl");
inline constexpr size_t member_allslot = detail::member_index("allslot");

// The integers of one profile, in table order.
using profile_ints = std::array<int32_t, profile_members.size()>;

struct profile_values {
  profile_ints ints{};
  std::map<int32_t, int32_t> stars;  // level -> 0..3, from "lvl_data"
  std::string alltoken;
  int32_t ban = 0;

  int32_t diamonds() const { return ints[member_diamonds]; }
  int32_t money() const { return ints[member_money]; }
  int32_t lastlvl() const { return ints[member_lastlvl]; }
  bool operator==(const profile_values&) const = default;
};

struct profile_limits {
  int32_t max_level = 9999;       // highest level number a star map may name
  size_t max_token_bytes = 4096;  // "alltoken"
};

// Every one of the 28 members must be present once (or repeated with one value); integers are
// plain decimal within 32 bits, the star map a JSON object of level number -> 0..3. Nothing
// when any member is missing or malformed: half a profile must never overwrite a whole one.
std::optional<profile_values> parse_profile(const form_params& params, const profile_limits& limits);
std::optional<profile_values> parse_profile_string(std::string_view text, const profile_limits& limits);

// A decimal integer with an optional "-", nothing else around it.
std::optional<int32_t> parse_int32(std::string_view text);

// The star map's JSON text; nothing when it is not an object of level -> 0..3.
std::optional<std::map<int32_t, int32_t>> parse_star_map(std::string_view json, const profile_limits& limits);

// Compact JSON with one member per level 0..upto (absent levels read 0), the form the game's
// reader expects: it walks the members by count, so a gap would hide every later level.
std::string dense_star_map(const std::map<int32_t, int32_t>& stars, int32_t upto);

// The profile string as the game sends it: "&name=value" for each integer in table order, then
// "&lvl_data=" and the form-encoded star map JSON, "&alltoken=" and the form-encoded token, and
// "&ban=" and the ban flag.
std::string build_profile_string(const profile_ints& ints, std::string_view star_map_json,
                                 std::string_view alltoken, int32_t ban);
// The same from parsed values, the star map dense over 0..lastlvl.
std::string build_profile_string(const profile_values& values);

}  // namespace separ::protocol
