#pragma once
// Level designs, the level store, and the enemy catalogue with what it becomes in the profile.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/prefs/pref_store.hpp"
#include "game/data/json_read.hpp"

namespace game {

struct lvl_design {
  // Stored as its number. A document may carry a number outside 0..7: it maps all the same so
  // that the battle can refuse that one level instead of the whole document being dropped.
  enum class chalesh_mode : int32_t {
    normal = 0,
    commonder = 1,
    score = 2,
    special = 3,
    night = 4,
    sea = 5,
    victory = 6,
    noend = 7,
  };

  std::string name;  // empty: none
  chalesh_mode mymode = chalesh_mode::normal;
  int32_t spawn_in_sec = 4;
  int32_t game_time = 180;
  std::vector<std::string> list_normal_ai;
  std::vector<std::string> list_especial_ai;
  std::vector<std::string> list_sea_ai;
  int32_t nm_must_kill = 3;
  float speed_vanet_commonder = 10;
  std::string key_especial_enemy_for_kill;  // empty: none
  int32_t nm_ground = 0;
  int32_t nm_track_snd = 1;
  std::string key_new_enemy;  // empty: none

  bool mode_is_known() const {
    auto m = static_cast<int32_t>(mymode);
    return m >= 0 && m <= 7;
  }
};

// The level design document: an array of designs in level order. The three text members and
// the three lists may be null (no text, empty list).
parse_result<std::vector<lvl_design>> parse_level_designs(std::string_view text);
std::vector<lvl_design> read_level_designs(const nlohmann::json& doc,
                                           std::vector<field_error>& errors);

// Spawn list entry -> template index, one entry per chance of the draw: a key listed twice is
// drawn twice as often. An entry that names no template takes the first template (index 0).
// The spawner draws uniformly from the result.
std::vector<size_t> build_draw_list(std::span<const std::string> spawn_list,
                                    std::span<const std::string> template_keys);

// An enemy template entry of the level director's template lists: a label, the kind it builds
// (the enemy key on the template's unit) and the picture for the HUD's hint.
struct strct_enemy {
  std::string name;
  std::string uniqkey;
  std::string pic;
};

struct strct_enemy_description {
  std::string uniqe_name;
  std::string displayname;
  std::string dificulty;
  std::string description;
  std::string pic;
};

// The level store of the menu scene and of the battle scene.
struct lvl_str {
  std::vector<lvl_design> lvl;
  std::vector<std::string> key_normal_tank;
  std::vector<std::string> key_espical_tank;
  std::vector<std::string> key_sea_unit;
  std::vector<strct_enemy_description> allenemy_description;
};

struct strct_enemy_data {
  std::string uniqe_name;
  int32_t score = 0;
  float maxhealth = 0;
  float speed = 0;
};

parse_result<std::vector<strct_enemy_data>> parse_enemy_catalogue(std::string_view text);
std::vector<strct_enemy_data> read_enemy_catalogue(const nlohmann::json& doc,
                                                   std::vector<field_error>& errors);

// Writes the catalogue into the profile: per kind the checked payout, speed and full health,
// and the smallest and largest full health (999 and 0 for an empty catalogue). No flush.
void store_enemy_catalogue(engine::pref_store& prefs, std::span<const strct_enemy_data> records);

}  // namespace game
