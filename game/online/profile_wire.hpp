#pragma once
// The profile as it travels: the profile string the game uploads ("&diamonds=…" … "&ban=…")
// and the profile record the server returns for "getdatapl".
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/prefs/pref_store.hpp"
#include "game/data/json_read.hpp"
#include "protocol/profile.hpp"

namespace game::online {

// Where the profile keeps the tokens it has earned; travels as "alltoken".
inline constexpr std::string_view all_token_key = "all_token";

// The profile key an integer member of the profile string is read from: the member's key, or
// for a stock the missile id's "_count" key.
std::string profile_key(const separ::protocol::profile_member& m);

// The whole profile in query form, read plainly (check strings are not verified): the 25
// integers of the protocol's table, "&lvl_data=" and the form-encoded star map of the open
// levels, "&alltoken=" and the form-encoded token string, "&ban=" and the ban flag.
std::string profile_string(const engine::pref_store& prefs);

// The profile record of "getdatapl". Absent members read 0 or no text, except "tochka": a
// record without it (an older server) leaves the device's stock of that kind as it is.
struct data_pl {
  int32_t uid = 0;
  std::string displayname;
  int32_t diamonds = 0;
  int32_t money = 0;
  int32_t lastlvl = 0;
  int32_t oghab = 0, hoot = 0, oghab3 = 0, oghab5 = 0, fajr = 0, fajr_slow = 0, shahab = 0, shahab_mine = 0,
          fateh110 = 0, fateh313 = 0, ghadr = 0, sejil = 0, sejil_fire = 0, fattah = 0, fattah_electro = 0,
          ghasem = 0, karar = 0, shahed = 0, arash = 0, f14 = 0;
  int32_t allslot = 0;
  std::string lvl_data;  // the star map as JSON text
  int32_t ban = 0;
  std::optional<int32_t> tochka;  // the stock kept under "tochka_count", when sent
  bool operator==(const data_pl&) const = default;
};

// The record's stock members that every record carries: the member name and the missile id
// whose stock it carries. "tochka" stands apart (`data_pl::tochka`), being optional.
struct data_pl_stock {
  std::string_view member;
  std::string_view missile_id;
  int32_t data_pl::*field;
};
inline constexpr std::array<data_pl_stock, 20> data_pl_stocks = {{
    {"oghab", "oghab", &data_pl::oghab},
    {"hoot", "hoot", &data_pl::hoot},
    {"oghab3", "oghab3", &data_pl::oghab3},
    {"oghab5", "oghab5", &data_pl::oghab5},
    {"fajr", "fajr", &data_pl::fajr},
    {"fajr_slow", "fajr_slow", &data_pl::fajr_slow},
    {"shahab", "shahab", &data_pl::shahab},
    {"shahab_mine", "shahab_mine", &data_pl::shahab_mine},
    {"fateh110", "fateh110", &data_pl::fateh110},
    {"fateh313", "fateh313", &data_pl::fateh313},
    {"ghadr", "ghadr", &data_pl::ghadr},
    {"sejil", "sejil_new", &data_pl::sejil},
    {"sejil_fire", "sejil_fire", &data_pl::sejil_fire},
    {"fattah", "fattah", &data_pl::fattah},
    {"fattah_electro", "fattah_electro", &data_pl::fattah_electro},
    {"ghasem", "ghasem", &data_pl::ghasem},
    {"karar", "karar", &data_pl::karar},
    {"shahed", "shahed", &data_pl::shahed},
    {"arash", "arash", &data_pl::arash},
    {"f14", "f14", &data_pl::f14},
}};

// Maps a reply that passed ValidateJSON. Not an object, or a member of the wrong type (a
// string in an integer, 7.9 for an integer, a number for a name): an error naming the member.
// A null name or star map reads as no text.
parse_result<data_pl> parse_data_pl(std::string_view text);

}  // namespace game::online
