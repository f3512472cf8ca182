/*
 * Moves the missile, enemy and level documents from received text into the preference store, and
 * reads the level designs back out. Each routine that takes text validates and parses it first and
 * writes afterwards, so a rejected document leaves the stored one as it was. The first missile
 * catalogue to arrive runs on into the first stock, which reads the first counts the catalogue
 * loop has just stored, so that order must hold. One test of a playable level document serves both
 * caching and loading.
 */
#include "game/data/catalogue.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "game/data/profile_keys.hpp"
#include "game/data/safe_calculator.hpp"

namespace game {

namespace {

using sc = safe_calculator;

// An empty std::function tests false, so a caller that leaves the writer out gets the plain flush.
bool write_store(engine::pref_store& prefs, const store_writer& write) {
  return write ? write() : prefs.flush();
}

// A document the scenes can play from: it maps, and it holds at least one level (an empty list
// would leave the map and the battle with nothing to show).
std::optional<std::vector<lvl_design>> playable_designs(std::string_view text) {
  // Empty text is turned away before the validator sees it, and validation comes before mapping; a
  // failure at each of these steps gives the same nullopt.
  if (text.empty() || !ValidateJSON(text)) return std::nullopt;
  auto parsed = parse_level_designs(text);
  if (!parsed || parsed.value->empty()) return std::nullopt;
  return std::move(*parsed.value);
}

// A fixed set of six characters: unlike std::isspace it does not depend on the locale and takes a
// negative char.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// One pass writes each record under keys made from its id and tracks the ends of damage, speed and
// radius on the way; the six ranges can only follow the loop. A repeated id overwrites its earlier
// figures, but the earlier values still count towards the ranges.
void store_missile_catalogue(engine::pref_store& prefs, std::span<const strct_missile_data> list,
                             const store_writer& write) {
  // The ends start crossed, so that the first record replaces both: a damage of 40 gives 40 and
  // 40, and a following 70 moves only the upper end to 70. This works for figures between 0 and
  // 999.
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
    if (m.damage < lo_damage) lo_damage = m.damage;
    if (m.damage > hi_damage) hi_damage = m.damage;
    if (m.speed < lo_speed) lo_speed = m.speed;
    if (m.speed > hi_speed) hi_speed = m.speed;
    if (m.radius < lo_radius) lo_radius = m.radius;
    if (m.radius > hi_radius) hi_radius = m.radius;
  }
  prefs.set_float(keys::min_missile_damage, lo_damage);
  prefs.set_float(keys::max_missile_damage, hi_damage);
  prefs.set_float(keys::min_missile_speed, lo_speed);
  prefs.set_float(keys::max_missile_speed, hi_speed);
  prefs.set_float(keys::min_missile_radius, lo_radius);
  prefs.set_float(keys::max_missile_radius, hi_radius);
  // The stock must come after the loop, whose first counts it reads. A later catalogue finds the
  // flag at 1 and changes figures and ranges only, leaving the player's stock alone.
  if (!list.empty() && prefs.get_int(keys::data_missile_recived) != 1) {
    prefs.set_int(keys::data_missile_recived, 1);
    setmooshakcount(prefs, write);
  }
}

// Both routes end with the conversion mark set to 1, so a profile is converted at most once: a
// further call would take the first route even if the old keys are still there.
void setmooshakcount(engine::pref_store& prefs, const store_writer& write) {
  if (!prefs.has_key(keys::old_oghab_count) || prefs.get_int(keys::get_old) != 0) {
    for (auto id : keys::missile_ids) sc::SetSecureIntfirst(prefs, id);
    prefs.set_int(keys::get_old, 1);
    write_store(prefs, write);
    return;
  }
  // A profile of the earlier version keeps the stock it had where that beats the first stock.
  // Its eagle count only marks the version: it is not carried over.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> carried = {{
      {keys::old_ghadr_count, "ghadr"},
      {keys::old_sejil_count, "sejil_new"},
      {keys::old_f14_count, "f14"},
  }};
  for (auto id : keys::missile_ids) {
    // Points into the static table, so it stays valid after the search loop; null means that the
    // kind has no old count to compare.
    const std::string_view* old_key = nullptr;
    for (const auto& [old, kind] : carried)
      if (kind == id) old_key = &old;
    const int32_t old_count = old_key ? prefs.get_int(*old_key) : 0;
    // Strictly greater: with a first count of 10, an old count of 12 is kept as 12, while 10 or 7
    // falls to the first stock.
    if (old_key && old_count > prefs.get_int(keys::with_suffix(id, keys::suffix_first_count)))
      sc::SetSecureInt(prefs, keys::missile_stock(id), old_count);
    else
      sc::SetSecureIntfirst(prefs, id);
  }
  prefs.set_int(keys::get_old, 1);
}

// Trims, settles the sign, then wants the rest read to its last character: " +1.5 " gives 1.5,
// while "+-2" gives 0. A real version 0 looks the same as a failure.
double read_version_number(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  // from_chars takes a minus but no plus; a plus followed by another sign is no number.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return 0;
  }
  if (text.empty()) return 0;
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  // Without the test of ptr, "1.5b" would read as 1.5. from_chars also accepts "inf" and "nan",
  // which isfinite turns into 0, and reports a number out of range through ec.
  if (ec != std::errc{} || ptr != end || !std::isfinite(value)) return 0;
  return value;
}

// The cached text is tested again at each load, so a cache that no longer maps falls back to the
// built-in levels.
std::vector<lvl_design> load_level_cache(const engine::pref_store& prefs, std::vector<lvl_design> builtin) {
  if (!prefs.has_key(keys::alldata_lvl)) return builtin;
  auto cached = playable_designs(prefs.get_string(keys::alldata_lvl));
  return cached ? std::move(*cached) : std::move(builtin);
}

void clean_spawn_lists(std::vector<lvl_design>& designs) {
  // The reader maps null lists to empty ones and refuses null entries, so what is left to drop
  // is the empty name.
  const auto clean = [](std::vector<std::string>& list) { std::erase_if(list, [](const std::string& k) { return k.empty(); }); };
  // Filtered in place: the remaining names keep their order, and a list of nothing but empty names
  // ends up empty.
  for (auto& d : designs) {
    clean(d.list_normal_ai);
    clean(d.list_especial_ai);
    clean(d.list_sea_ai);
  }
}

bool unpack_missile_catalogue(engine::pref_store& prefs, std::string_view text, const store_writer& write) {
  if (!ValidateJSON(text)) return false;
  auto list = parse_missile_catalogue(text);
  if (!list) return false;
  store_missile_catalogue(prefs, *list.value, write);
  return true;
}

bool unpack_enemy_catalogue(engine::pref_store& prefs, std::string_view text) {
  if (!ValidateJSON(text)) return false;
  auto list = parse_enemy_catalogue(text);
  if (!list) return false;
  store_enemy_catalogue(prefs, *list.value);
  // Raised once the records are stored, and left alone when it is 1 already.
  if (prefs.get_int(keys::data_enemy_recived) != 1) prefs.set_int(keys::data_enemy_recived, 1);
  return true;
}

std::optional<std::vector<lvl_design>> cache_level_designs(engine::pref_store& prefs, std::string_view text,
                                                           float version, const store_writer& write) {
  // Tested before the first write, so that the flag, the version and the text change together or
  // not at all.
  auto designs = playable_designs(text);
  if (!designs) return std::nullopt;
  prefs.set_int(keys::data_lvl_recived, 1);
  prefs.set_float(keys::data_lvl_recived_version, version);
  prefs.set_string(keys::alldata_lvl, text);
  write_store(prefs, write);
  return designs;
}

}  // namespace game
