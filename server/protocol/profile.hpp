#pragma once
// The profile string: the whole profile in query form, as the game uploads it with "uptpl" and
// "crtuser". Its members are read by name, so their order on the wire does not matter.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "server/protocol/form.hpp"

namespace separ::protocol {

// The integer members, in the order the game writes them. "sejil" is the stock the profile
// keeps under "sejil_new_count"; "lastlvl" the highest open level; "diamonds" the star total.
inline constexpr std::array<std::string_view, 25> profile_int_members = {
    "diamonds",   "money",      "lastlvl", "oghab",   "oghab3",         "oghab5", "hoot",
    "fajr",       "fajr_slow",  "shahab",  "shahab_mine", "fateh110",   "fateh313", "tochka",
    "ghadr",      "sejil",      "sejil_fire", "fattah", "fattah_electro", "ghasem", "karar",
    "shahed",     "arash",      "f14",     "allslot"};
inline constexpr size_t member_diamonds = 0;
inline constexpr size_t member_money = 1;
inline constexpr size_t member_lastlvl = 2;
inline constexpr size_t member_allslot = 24;

// The index of an integer member by name, or nothing.
std::optional<size_t> profile_int_index(std::string_view name);

struct profile_values {
  std::array<int32_t, profile_int_members.size()> ints{};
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

// The profile string as the game sends it ("&diamonds=…" … "&ban=…"), star map 0..lastlvl.
std::string build_profile_string(const profile_values& values);

}  // namespace separ::protocol
