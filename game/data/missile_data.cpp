/*
 * Turns the missile catalogue and the scenes' missile records from JSON into structs, then
 * overlays stored profile figures onto the records. Both readers copy members by name through
 * object_reader and report problems into the caller's error list; the parse functions run them
 * over raw text. A record's uniq_key ties the steps together: lookup compares it, and the overlay
 * builds its profile keys from it, so records must be read before they are overlaid.
 */
#include "game/data/missile_data.hpp"

#include "game/data/profile_keys.hpp"

namespace game {

using json_read::object_reader;

// The path is the array's place within its document and goes to read_array with the error list, so
// an array nested in a larger document can be read too.
std::vector<strct_missile_data> read_missile_catalogue(const nlohmann::json& doc,
                                                       std::string_view path,
                                                       std::vector<field_error>& errors) {
  return json_read::read_array<strct_missile_data>(
      doc, path, errors, [](const object_reader& r, strct_missile_data& m) {
        r.field("uniqe_name", m.uniqe_name);
        r.field("eng_name", m.eng_name);
        r.field("fa_name", m.fa_name);
        r.field("must_buy_external", m.must_buy_external);
        r.field("first_count", m.first_count);
        r.field("diamond_need", m.diamond_need);
        r.field("money_need", m.money_need);
        r.field("give_count", m.give_count);
        r.field("power_need", m.power_need);
        r.field("speed", m.speed);
        r.field("damage", m.damage);
        r.field("extera_damage", m.extera_damage);
        r.field("radius", m.radius);
      });
}

parse_result<std::vector<strct_missile_data>> parse_missile_catalogue(std::string_view text) {
  return parse_document<std::vector<strct_missile_data>>(
      text, [](const nlohmann::json& doc, std::vector<field_error>& e) {
        // The array is the document root here, so its path is empty.
        return read_missile_catalogue(doc, "", e);
      });
}

missile_records read_missile_records(const nlohmann::json& doc, std::vector<field_error>& errors) {
  missile_records out;
  object_reader top(doc, "", errors);
  // A document that can't be read as an object gives an empty result.
  if (!top.ok()) return out;
  // Old names are optional: absence is no error, and a wrong type is reported while the missiles
  // are still read.
  if (const auto* legacy = top.member("legacy_ids")) {
    if (!legacy->is_object()) {
      top.error("legacy_ids", "expected an object of old id to missile id");
    } else {
      // Entries are judged one by one. For {"a": "b", "c": 5} the map gets a -> b, and c is
      // reported as "legacy_ids.c" and left out.
      for (const auto& [old_id, id] : legacy->items()) {
        if (id.is_string())
          out.legacy_ids[old_id] = id.get<std::string>();
        else
          errors.push_back({"legacy_ids." + old_id, "expected a string"});
      }
    }
  }
  // Unlike the old names, this member is required. Without it the result still carries the old
  // names read above.
  const auto* list = top.member("missiles");
  if (!list) {
    top.error("missiles", "missing");
    return out;
  }
  // Shared by the "warhead" and "bomb" members, which have the same layout. An absent member
  // leaves the struct at its defaults without an error, and path_of passes the nested position on
  // to the inner reader.
  auto warhead = [&errors](const object_reader& r, std::string_view name, missile_warhead& w) {
    const auto* v = r.member(name);
    if (!v) return;
    object_reader wr(*v, r.path_of(name), errors);
    if (!wr.ok()) return;
    wr.field("ihavevibrate", w.ihavevibrate);
    wr.field("is_dron", w.is_dron);
    wr.field("is_electricbomb", w.is_electricbomb);
    wr.field("is_slower", w.is_slower);
    wr.field("must_create_fire", w.must_create_fire);
    wr.field("must_create_mine", w.must_create_mine);
    wr.field("nm_mine", w.nm_mine);
    wr.field("must_create_muti_explode", w.must_create_muti_explode);
    wr.field("muti_expl_is_active", w.muti_expl_is_active);
    wr.field("nm_multi_explode", w.nm_multi_explode);
  };
  out.missiles = json_read::read_array<strct_missile_details>(
      *list, "missiles", errors, [&](const object_reader& r, strct_missile_details& m) {
        r.field("name", m.name);
        r.field("displayname", m.displayname);
        r.field("nm_diamond_need", m.nm_diamond_need);
        r.field("nm_money_need", m.nm_money_need);
        r.field("give_count_missile", m.give_count_missile);
        r.field("special_txt", m.special_txt);
        r.field("must_externalbuy", m.must_externalbuy);
        r.field("uniq_key", m.uniq_key);
        r.field("power_need", m.power_need);
        r.field("multiply", m.multiply);
        r.field("speed", m.speed);
        r.field("damage", m.damage);
        r.field("extera_damage", m.extera_damage);
        r.field("radius", m.radius);
        r.field("is_follower", m.is_follower);
        r.field("scaleCursor", m.scaleCursor);
        r.field("scaledecal", m.scaledecal);
        r.field("scale_watersplash", m.scale_watersplash);
        r.field("is_aircraft", m.is_aircraft);
        r.field("is_vertical", m.is_vertical);
        r.field("must_lock_selector", m.must_lock_selector);
        r.field("dont_scale_selector", m.dont_scale_selector);
        r.field("is_ajdar", m.is_ajdar);
        r.field("have_tut", m.have_tut);
        r.field("first_count", m.first_count);
        warhead(r, "warhead", m.warhead);
        warhead(r, "bomb", m.bomb);
        r.field("bomb_points", m.bomb_points);
        // Same pattern as the warheads: without a model the hint keeps its empty shape and colour
        // and a length of 1.
        if (const auto* model = r.member("model")) {
          object_reader mr(*model, r.path_of("model"), errors);
          if (mr.ok()) {
            mr.field("shape", m.model.shape);
            mr.field("length", m.model.length);
            mr.field("colour", m.model.colour);
          }
        }
      });
  return out;
}

parse_result<missile_records> parse_missile_records(std::string_view text) {
  // The reader already takes just a document and an error list, so it is passed without a wrapping
  // lambda.
  return parse_document<missile_records>(text, read_missile_records);
}

// The result points into records.missiles, so it holds only while the records live and that vector
// isn't changed. Don't pass a temporary and keep the pointer.
const strct_missile_details* find_missile_record(const missile_records& records,
                                                 std::string_view id) {
  // A view is enough: it refers either to the caller's id or to a string owned by the map, and
  // both outlast the search.
  std::string_view wanted = id;
  // An old name wins over a record with the same id, and only one step is followed: with a -> b
  // and b -> c, asking for "a" searches for "b". The map's default ordering needs a std::string
  // key, hence the copy.
  if (auto it = records.legacy_ids.find(std::string(id)); it != records.legacy_ids.end())
    wanted = it->second;
  // With duplicate ids the first record in the list is returned.
  for (const auto& m : records.missiles)
    if (m.uniq_key == wanted) return &m;
  return nullptr;
}

void set_variable_missile_data(const engine::pref_store& prefs,
                               std::span<strct_missile_details> records) {
  for (auto& m : records) {
    // Joins the record's id and a suffix: "fajr" and "_speed" give "fajr_speed".
    auto key = [&m](std::string_view suffix) { return keys::with_suffix(m.uniq_key, suffix); };
    // Each helper tests has_key first, so a missing key can't replace the record's figure with a
    // fallback value.
    auto str = [&](std::string_view suffix, std::string& field) {
      if (auto k = key(suffix); prefs.has_key(k)) field = prefs.get_string(k);
    };
    auto integer = [&](std::string_view suffix, int32_t& field) {
      if (auto k = key(suffix); prefs.has_key(k)) field = prefs.get_int(k);
    };
    auto real = [&](std::string_view suffix, float& field) {
      if (auto k = key(suffix); prefs.has_key(k)) field = prefs.get_float(k);
    };
    str(keys::suffix_fa_name, m.displayname);
    str(keys::suffix_eng_name, m.name);
    // The flag is stored as an integer, so it doesn't go through the helpers. Only 1 sets it;
    // another stored number clears it.
    if (auto k = key(keys::suffix_mustbuy); prefs.has_key(k))
      m.must_externalbuy = prefs.get_int(k) == 1;
    integer(keys::suffix_diamond_need, m.nm_diamond_need);
    integer(keys::suffix_money_need, m.nm_money_need);
    integer(keys::suffix_give_count, m.give_count_missile);
    integer(keys::suffix_power_need, m.power_need);
    real(keys::suffix_speed, m.speed);
    real(keys::suffix_damage, m.damage);
    real(keys::suffix_extera_damage, m.extera_damage);
    // The overlay ends here: first_count, multiply and the warheads keep what the record already
    // held.
    real(keys::suffix_radius, m.radius);
  }
}

}  // namespace game
