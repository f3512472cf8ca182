#pragma once
// Every profile key the data layer names, spelled once. Other modules build their keys through
// these constants and functions so that a key never drifts between writer and reader.
#include <array>
#include <string>
#include <string_view>

namespace game::keys {

// Progress and money.
inline constexpr std::string_view money = "money";
inline constexpr std::string_view tmpmoney = "tmpmoney";
inline constexpr std::string_view money_in_match = "money_in_match";
inline constexpr std::string_view lvlcanplay = "lvlcanplay";
inline constexpr std::string_view myselectedlvl = "myselectedlvl";
inline constexpr std::string_view all_diamonds = "all_diamonds";
inline constexpr std::string_view tmp_all_diamonds = "tmp_all_diamonds";
inline constexpr std::string_view allslot = "allslot";
inline constexpr std::string_view ban = "ban";
inline constexpr std::string_view firstplay = "firstplay";
inline constexpr std::string_view kharidslot = "kharidslot";
inline constexpr std::string_view easy = "easy";

// Mission counters reset by the first play.
inline constexpr std::string_view win_count = "win_count";
inline constexpr std::string_view win_count_without_loose = "win_count_without_loose";
inline constexpr std::string_view win_count_with_3_diamond = "win_count_with_3_diamond";
inline constexpr std::string_view win_count_with_3_diamond_without_loose =
    "win_count_with_3_diamond_without_loose";

// Account flags that end the first-play resets.
inline constexpr std::string_view singup = "singup";
inline constexpr std::string_view quest = "quest";

// The account: its user name (an e-mail address, or the device id for a guest), display name and
// server id; the identity of a sign-in under way; the date of the last save on the server.
inline constexpr std::string_view email = "email";
inline constexpr std::string_view name = "name";
inline constexpr std::string_view uid = "uid";
inline constexpr std::string_view tmpemail = "tmpemail";
inline constexpr std::string_view tmpname = "tmpname";
inline constexpr std::string_view last_time_update = "last_time_update";
// Written only by a settings reply from the server: the match end then uploads the profile.
inline constexpr std::string_view startsetting = "startsetting";

// The stock counts of the game's earlier version, converted once ("get_old" 1 when done).
inline constexpr std::string_view get_old = "get_old";
inline constexpr std::string_view old_oghab_count = "oghabtedad";
inline constexpr std::string_view old_ghadr_count = "ghadrtedad";
inline constexpr std::string_view old_sejil_count = "sejiltedad";
inline constexpr std::string_view old_f14_count = "f14tedad";

// Settings the settings panel writes and the battle reads.
inline constexpr std::string_view effect = "effect";
inline constexpr std::string_view quality = "quality";
inline constexpr std::string_view first_setting_geraphic = "first_setting_geraphic";
inline constexpr std::string_view beutify = "beutify";
inline constexpr std::string_view mute = "mute";
inline constexpr std::string_view musicvol = "musicvol";
// The language of switchable labels; only the server's settings write it.
inline constexpr std::string_view lang = "lang";

// Catalogue caches and ranges.
inline constexpr std::string_view min_missile_damage = "min_missile_damage";
inline constexpr std::string_view max_missile_damage = "max_missile_damage";
inline constexpr std::string_view min_missile_speed = "min_missile_speed";
inline constexpr std::string_view max_missile_speed = "max_missile_speed";
inline constexpr std::string_view min_missile_radius = "min_missile_radius";
inline constexpr std::string_view max_missile_radius = "max_missile_radius";
inline constexpr std::string_view min_enemy_damage = "min_enemy_damage";
inline constexpr std::string_view max_enemy_damage = "max_enemy_damage";
inline constexpr std::string_view alldata_lvl = "alldata_lvl";
inline constexpr std::string_view data_lvl_recived = "data_lvl_recived";
inline constexpr std::string_view data_enemy_recived = "data_enemy_recived";
inline constexpr std::string_view data_missile_recived = "data_missile_recived";
inline constexpr std::string_view data_lvl_recived_version = "data_lvl_recived_version";
inline constexpr std::string_view all_slot_item = "all_slot_item";

// Suffixes appended to a key or an id.
inline constexpr std::string_view suffix_hash = "_hash";
inline constexpr std::string_view suffix_fa_name = "_fa_name";
inline constexpr std::string_view suffix_eng_name = "_eng_name";
inline constexpr std::string_view suffix_count = "_count";
inline constexpr std::string_view suffix_mustbuy = "_must_buy_external";
inline constexpr std::string_view suffix_first_count = "_first_count";
inline constexpr std::string_view suffix_diamond_need = "_diamond_need";
inline constexpr std::string_view suffix_money_need = "_money_need";
inline constexpr std::string_view suffix_give_count = "_give_count";
inline constexpr std::string_view suffix_power_need = "_power_need";
inline constexpr std::string_view suffix_speed = "_speed";
inline constexpr std::string_view suffix_damage = "_damage";
inline constexpr std::string_view suffix_extera_damage = "_extera_damage";
inline constexpr std::string_view suffix_radius = "_radius";
inline constexpr std::string_view suffix_score = "_score";
inline constexpr std::string_view suffix_maxhealth = "_maxhealth";
inline constexpr std::string_view suffix_item_used_in_match = "_item_used_in_match";
inline constexpr std::string_view suffix_explode_in_match = "_explode_in_match";

// The 21 missile ids, in the order the first stock and the profile string walk them.
inline constexpr std::array<std::string_view, 21> missile_ids = {
    "oghab",     "oghab3",     "oghab5",     "fajr",   "hoot",           "fajr_slow", "shahab",
    "shahab_mine", "fateh110", "fateh313",   "tochka", "ghadr",          "sejil_new", "sejil_fire",
    "fattah",    "fattah_electro", "ghasem", "karar",  "shahed",         "arash",     "f14"};

// Enemy keys with a fixed meaning in code.
inline constexpr std::string_view enemy_joker = "joker";
inline constexpr std::string_view enemy_ambulance = "ambulance";
// The only missile that damages submarines.
inline constexpr std::string_view missile_torpedo = "hoot";

inline std::string with_suffix(std::string_view base, std::string_view suffix) {
  std::string k;
  k.reserve(base.size() + suffix.size());
  k.append(base).append(suffix);
  return k;
}
inline std::string hash_of(std::string_view key) { return with_suffix(key, suffix_hash); }
// Stars of level n: "lvl" + n + "diamond".
inline std::string level_stars(int n) { return "lvl" + std::to_string(n) + "diamond"; }
inline std::string missile_stock(std::string_view id) { return with_suffix(id, suffix_count); }
inline std::string enemy_score(std::string_view k) { return with_suffix(k, suffix_score); }
inline std::string enemy_speed(std::string_view k) { return with_suffix(k, suffix_speed); }
inline std::string enemy_maxhealth(std::string_view k) { return with_suffix(k, suffix_maxhealth); }

inline bool is_missile_id(std::string_view id) {
  for (auto m : missile_ids)
    if (m == id) return true;
  return false;
}

}  // namespace game::keys
