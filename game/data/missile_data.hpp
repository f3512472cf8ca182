#pragma once
// The missile catalogue entry (as the server sends it), the per-kind missile record held by the
// menu and the battle HUD, and the overlay of the catalogue's stored figures onto the records.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/prefs/pref_store.hpp"
#include "game/data/json_read.hpp"

namespace game {

struct strct_missile_data {
  std::string uniqe_name;
  std::string eng_name;
  std::string fa_name;
  bool must_buy_external = false;
  int32_t first_count = 0;
  int32_t diamond_need = 0;
  int32_t money_need = 0;
  int32_t give_count = 0;
  int32_t power_need = 0;
  float speed = 0;
  float damage = 0;
  float extera_damage = 0;
  float radius = 0;
};

// The missile catalogue document: an array of entries. Absent members keep the defaults.
parse_result<std::vector<strct_missile_data>> parse_missile_catalogue(std::string_view text);
std::vector<strct_missile_data> read_missile_catalogue(const nlohmann::json& doc,
                                                       std::string_view path,
                                                       std::vector<field_error>& errors);

// Values of the missile's own template (the warhead): what an explosion does besides damage.
struct missile_warhead {
  bool ihavevibrate = false;
  bool is_dron = false;
  bool is_electricbomb = false;
  bool is_slower = false;
  bool must_create_fire = false;
  bool must_create_mine = false;
  int32_t nm_mine = 0;
  bool must_create_muti_explode = false;
  bool muti_expl_is_active = false;
  int32_t nm_multi_explode = 0;
};

// How the generated model of a kind looks.
struct missile_model_hint {
  std::string shape;
  float length = 1;
  std::string colour;
};

// One missile kind as the scenes hold it. The scene objects of the record (camera pose, model,
// card picture, marker and missile templates) are built by the scenes from `model`, `warhead`
// and `bomb`.
struct strct_missile_details {
  std::string name;         // English name
  std::string displayname;  // Persian name
  int32_t nm_diamond_need = 0;
  int32_t nm_money_need = 0;
  int32_t give_count_missile = 0;
  std::string special_txt;
  bool must_externalbuy = false;
  std::string uniq_key;
  int32_t power_need = 0;
  int32_t multiply = 1;
  float speed = 0;
  float damage = 0;
  float extera_damage = 0;
  float radius = 0;
  bool is_follower = false;
  vec3 scaleCursor{1, 1, 1};
  vec3 scaledecal{1, 1, 1};
  float scale_watersplash = 1;
  bool is_aircraft = false;
  bool is_vertical = false;
  bool must_lock_selector = false;
  bool dont_scale_selector = false;
  bool is_ajdar = false;
  bool have_tut = false;

  // Content beyond the record's figures.
  int32_t first_count = 0;       // the stock the server's catalogue starts from by default
  missile_warhead warhead;       // the missile template's warhead
  missile_warhead bomb;          // air strikes: the bombs' warhead
  int32_t bomb_points = 0;       // air strikes: bomb points of the marker
  missile_model_hint model;
};

// The scenes' missile records (content/missiles.json): the records, and old names that still
// refer to a kind (the victory rain asks for "sejil").
struct missile_records {
  std::vector<strct_missile_details> missiles;
  std::map<std::string, std::string> legacy_ids;
};
parse_result<missile_records> parse_missile_records(std::string_view text);
missile_records read_missile_records(const nlohmann::json& doc, std::vector<field_error>& errors);

// The record for `id`, looking through the legacy names; nullptr when none.
const strct_missile_details* find_missile_record(const missile_records& records,
                                                 std::string_view id);

// Overlays each record, in list order, with the catalogue figures stored under its id.
// Absent keys leave the field as the scene set it; check strings are not tested here.
void set_variable_missile_data(const engine::pref_store& prefs,
                               std::span<strct_missile_details> records);

}  // namespace game
