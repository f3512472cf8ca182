/*
 * Turns level and enemy catalogue JSON into records, resolves spawn keys to template indexes, and
 * stores enemy figures in the preferences. Both parse functions hand their read function to
 * parse_document, so a single mapping error leaves the result without a value and with the first
 * error's text. store_enemy_catalogue also saves the maxhealth bounds it gathers while writing the
 * records.
 */
#include "game/data/level_design.hpp"

#include "game/data/profile_keys.hpp"
#include "game/data/safe_calculator.hpp"

namespace game {

using json_read::object_reader;

std::vector<lvl_design> read_level_designs(const nlohmann::json& doc,
                                           std::vector<field_error>& errors) {
  return json_read::read_array<lvl_design>(doc, "", errors, [](const object_reader& r,
                                                               lvl_design& d) {
    r.field("name", d.name, /*nullable=*/true);
    // The enum is read through an int32_t that starts from the record's default, so an absent
    // mymode leaves the mode as it was.
    int32_t mode = static_cast<int32_t>(d.mymode);
    r.field("mymode", mode);
    d.mymode = static_cast<lvl_design::chalesh_mode>(mode);
    r.field("spawn_in_sec", d.spawn_in_sec);
    r.field("game_time", d.game_time);
    r.field("list_normal_ai", d.list_normal_ai, /*nullable=*/true);
    r.field("list_especial_ai", d.list_especial_ai, /*nullable=*/true);
    r.field("list_sea_ai", d.list_sea_ai, /*nullable=*/true);
    r.field("nm_must_kill", d.nm_must_kill);
    r.field("speed_vanet_commonder", d.speed_vanet_commonder);
    r.field("key_especial_enemy_for_kill", d.key_especial_enemy_for_kill, /*nullable=*/true);
    r.field("nm_ground", d.nm_ground);
    r.field("nm_track_snd", d.nm_track_snd);
    r.field("key_new_enemy", d.key_new_enemy, /*nullable=*/true);
  });
}

parse_result<std::vector<lvl_design>> parse_level_designs(std::string_view text) {
  return parse_document<std::vector<lvl_design>>(text, read_level_designs);
}

std::vector<size_t> build_draw_list(std::span<const std::string> spawn_list,
                                    std::span<const std::string> template_keys) {
  std::vector<size_t> out;
  out.reserve(spawn_list.size());
  for (const auto& key : spawn_list) {
    // A key that matches no template keeps index 0, and a template key listed twice resolves to
    // its first position. Templates {a, b} with spawn list {b, x, b} give {1, 0, 1}: repeats stay,
    // so the result matches the spawn list entry for entry.
    size_t index = 0;
    for (size_t i = 0; i < template_keys.size(); ++i) {
      if (template_keys[i] == key) {
        index = i;
        break;
      }
    }
    out.push_back(index);
  }
  return out;
}

std::vector<strct_enemy_data> read_enemy_catalogue(const nlohmann::json& doc,
                                                   std::vector<field_error>& errors) {
  return json_read::read_array<strct_enemy_data>(
      doc, "", errors, [](const object_reader& r, strct_enemy_data& e) {
        r.field("uniqe_name", e.uniqe_name);
        r.field("score", e.score);
        r.field("maxhealth", e.maxhealth);
        r.field("speed", e.speed);
      });
}

parse_result<std::vector<strct_enemy_data>> parse_enemy_catalogue(std::string_view text) {
  return parse_document<std::vector<strct_enemy_data>>(text, read_enemy_catalogue);
}

void store_enemy_catalogue(engine::pref_store& prefs, std::span<const strct_enemy_data> records) {
  // Starting points for the bounds; with no records, 999 and 0 are what gets stored.
  float lo = 999;
  float hi = 0;
  for (const auto& e : records) {
    // The server's key goes into the store as it is; the store binds it as a parameter.
    safe_calculator::SetSecureInt(prefs, keys::enemy_score(e.uniqe_name), e.score);
    safe_calculator::SetSecurefloat(prefs, keys::enemy_speed(e.uniqe_name), e.speed);
    safe_calculator::SetSecurefloat(prefs, keys::enemy_maxhealth(e.uniqe_name), e.maxhealth);
    if (e.maxhealth < lo) lo = e.maxhealth;
    if (e.maxhealth > hi) hi = e.maxhealth;
  }
  // Despite their names, these keys receive bounds taken from maxhealth, written as plain floats
  // rather than through the secure setter.
  prefs.set_float(keys::min_enemy_damage, lo);
  prefs.set_float(keys::max_enemy_damage, hi);
}

}  // namespace game
