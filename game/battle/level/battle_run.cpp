#include "game/battle/level/battle_run.hpp"

#include <algorithm>
#include <optional>

#include "engine/prefs/profile_system.hpp"
#include "game/battle/field/battlefield_layout.hpp"
#include "game/data/level_design.hpp"
#include "game/data/missile_data.hpp"
#include "game/data/profile_keys.hpp"
#include "game/data/safe_calculator.hpp"

namespace game {

namespace {

void store_missile_catalogue(engine::pref_store& prefs, const std::vector<strct_missile_data>& list) {
  using sc = safe_calculator;
  float lo_damage = 999, hi_damage = 0, lo_speed = 999, hi_speed = 0, lo_radius = 999, hi_radius = 0;
  for (const auto& m : list) {
    const std::string& id = m.uniqe_name;
    prefs.set_string(keys::with_suffix(id, keys::suffix_fa_name), m.fa_name);
    prefs.set_string(keys::with_suffix(id, keys::suffix_eng_name), m.eng_name);
    sc::SetSecureInt(prefs, keys::with_suffix(id, keys::suffix_mustbuy), m.must_buy_external ? 1 : 0);
    sc::SetSecureInt(prefs, keys::with_suffix(id, keys::suffix_first_count), m.first_count);
    sc::SetSecureInt(prefs, keys::with_suffix(id, keys::suffix_diamond_need), m.diamond_need);
    sc::SetSecureInt(prefs, keys::with_suffix(id, keys::suffix_money_need), m.money_need);
    sc::SetSecureInt(prefs, keys::with_suffix(id, keys::suffix_give_count), m.give_count);
    sc::SetSecureInt(prefs, keys::with_suffix(id, keys::suffix_power_need), m.power_need);
    sc::SetSecurefloat(prefs, keys::with_suffix(id, keys::suffix_speed), m.speed);
    sc::SetSecurefloat(prefs, keys::with_suffix(id, keys::suffix_damage), m.damage);
    sc::SetSecurefloat(prefs, keys::with_suffix(id, keys::suffix_extera_damage), m.extera_damage);
    sc::SetSecurefloat(prefs, keys::with_suffix(id, keys::suffix_radius), m.radius);
    lo_damage = std::min(lo_damage, m.damage), hi_damage = std::max(hi_damage, m.damage);
    lo_speed = std::min(lo_speed, m.speed), hi_speed = std::max(hi_speed, m.speed);
    lo_radius = std::min(lo_radius, m.radius), hi_radius = std::max(hi_radius, m.radius);
  }
  prefs.set_float(keys::min_missile_damage, lo_damage);
  prefs.set_float(keys::max_missile_damage, hi_damage);
  prefs.set_float(keys::min_missile_speed, lo_speed);
  prefs.set_float(keys::max_missile_speed, hi_speed);
  prefs.set_float(keys::min_missile_radius, lo_radius);
  prefs.set_float(keys::max_missile_radius, hi_radius);
  if (prefs.get_int(keys::data_missile_recived) != 1) {
    prefs.set_int(keys::data_missile_recived, 1);
    // The first catalogue of a fresh install sets each kind's first stock.
    for (const auto& m : list)
      if (keys::is_missile_id(m.uniqe_name)) sc::SetSecureIntfirst(prefs, m.uniqe_name);
  }
}

float levels_version(const std::filesystem::path& server) {
  auto text = read_content_file(server / "manifest.json");
  if (!text || !ValidateJSON(*text)) return 0;
  auto doc = nlohmann::json::parse(*text);
  auto v = doc.find("levels_version");
  return v != doc.end() && v->is_number() ? v->get<float>() : 0.f;
}

}  // namespace

bool seed_default_catalogues(engine::world& w) {
  auto* profile = w.find_system<engine::profile_system>();
  assert(profile && "a battle run needs the profile system");
  const auto server = content_dir() / "server";
  auto enemies_text = read_content_file(server / "enemies.json");
  auto missiles_text = read_content_file(server / "missiles.json");
  auto levels_text = read_content_file(server / "levels.json");
  auto enemies = enemies_text ? parse_enemy_catalogue(*enemies_text) : decltype(parse_enemy_catalogue("")){};
  auto missiles = missiles_text ? parse_missile_catalogue(*missiles_text) : decltype(parse_missile_catalogue("")){};
  if (!enemies || !missiles || !levels_text || !ValidateJSON(*levels_text)) {
    w.log().error("battle run: the default catalogues in " + server.string() + " cannot be read");
    return false;
  }
  auto& prefs = profile->store();
  store_missile_catalogue(prefs, *missiles.value);
  store_enemy_catalogue(prefs, *enemies.value);
  prefs.set_int(keys::data_enemy_recived, 1);
  prefs.set_int(keys::data_lvl_recived, 1);
  prefs.set_float(keys::data_lvl_recived_version, levels_version(server));
  prefs.set_string(keys::alldata_lvl, *levels_text);
  return profile->flush();
}

bool prepare_battle_run(engine::world& w, int level) {
  if (!seed_default_catalogues(w)) return false;
  auto& prefs = w.find_system<engine::profile_system>()->store();
  prefs.set_int(keys::myselectedlvl, level);
  safe_calculator::SetSecureInt(prefs, keys::tmpmoney, 0);
  return w.find_system<engine::profile_system>()->flush();
}

}  // namespace game
