#pragma once
// The game's own content (content/): enemy kinds with their unit templates, the battlefield's
// lists, the missile records, the built-in level designs, the server's default catalogues,
// and the check that guards all of it before it ships.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "game/data/json_read.hpp"
#include "game/data/level_design.hpp"
#include "game/data/missile_data.hpp"

namespace game {

// Flags of the enemy unit that select its behaviour.
struct enemy_flags {
  bool is_viraj_mode = false;
  bool is_auto_repair = false;
  bool is_exploder = false;
  bool is_ambulance = false;
  bool is_2item_mode = false;
  bool is_tesla = false;
  bool is_healer = false;
  bool is_hider = false;
  bool is_shield = false;
  bool is_repeater = false;
  bool is_clon_mode = false;
  bool is_faster_after_hit = false;
  bool is_joker = false;
  bool is_jeep = false;
  bool is_boat = false;
  bool is_submarine = false;
};

// A field item a unit carries. `type` is one of anti_air, laser, tesla, radar,
// missile_grabber, healer; the other members matter to their type only.
struct enemy_equipment {
  std::string type;
  bool only_item_can = false;                 // anti_air
  std::vector<std::string> nm_selected;       // anti_air
  std::vector<std::string> item_can_destroy;  // laser
  float radius = 0;                           // tesla
  float heal_amount = 0;                      // healer
  float range = 0;                            // trigger volume radius
};

struct enemy_model_hint {
  std::string vehicle_type;
  vec3 size{1, 1, 1};
  std::string colour;
  float altitude = 0;  // aircraft fly this high above the ground
};

// One enemy kind: what the battle needs to build its template, its description, and the
// figures the server's catalogue starts from.
struct enemy_kind {
  std::string key;
  std::string family;  // vehicle, special, sea or commander
  strct_enemy_description description;
  enemy_flags flags;
  int32_t clon_number = 0;
  float speed_after_hit = 0;
  std::string item_2;  // kind released at death (is_2item_mode)
  std::vector<enemy_equipment> equipment;
  enemy_model_hint model;
  strct_enemy_data catalogue;
};

parse_result<std::vector<enemy_kind>> parse_enemy_kinds(std::string_view text);
std::vector<enemy_kind> read_enemy_kinds(const nlohmann::json& doc,
                                         std::vector<field_error>& errors);

struct battlefield_ground {
  std::string name;
  bool sea = false;
  std::string weather;
};

struct battlefield_lists {
  std::vector<battlefield_ground> grounds;  // indexed by nm_ground
  std::vector<std::string> music;           // indexed by nm_track_snd
};
parse_result<battlefield_lists> parse_battlefield(std::string_view text);

// The level store a scene starts from: the built-in designs, the key lists by family, and the
// descriptions of every kind.
lvl_str make_level_store(const std::vector<enemy_kind>& kinds, std::vector<lvl_design> builtin);

// Everything the game program loads from content/ at start.
struct game_content {
  missile_records missiles;
  std::vector<enemy_kind> enemies;
  battlefield_lists battlefield;
  std::vector<lvl_design> builtin_levels;
};
// Loads and maps the game's own files; the first problem found when one does not map.
parse_result<game_content> load_content(const std::filesystem::path& dir);

struct content_error {
  std::string file;   // relative to the content folder, e.g. "server/levels.json"
  std::string field;  // path inside the file, e.g. "[12].nm_ground"
  std::string problem;
};

// Every problem in the content folder that would keep a level from starting or a catalogue
// from working. Empty when all is well.
std::vector<content_error> check_content(const std::filesystem::path& dir);

}  // namespace game
