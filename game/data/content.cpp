/*
 * Reads the game's content documents into typed records, and checks a content directory for
 * mistakes. Loading and checking share the same readers, which take parsed JSON and add what they
 * object to to an error list. Loading gives up at the first file with an error; the checker
 * carries on through the other files and gathers its findings in one list. It works in stages that
 * must keep their order: the manifest names the server's files, the enemy catalogue and the enemy
 * kinds fill sets of keys, and the level checks look their names up in those sets.
 */
#include "game/data/content.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "game/data/profile_keys.hpp"

namespace game {

using json_read::object_reader;

namespace {

// Compared exactly, case included. The first three have a spawn list each in make_level_store; a
// commander has none.
const std::set<std::string> families = {"vehicle", "special", "sea", "commander"};
// The spellings the check accepts as the type of an equipment record; "Laser" with a capital would
// be reported.
const std::set<std::string> equipment_types = {"anti_air", "laser", "tesla",
                                               "radar", "missile_grabber", "healer"};

// Binary mode keeps the line ends as they stand in the file. An empty file gives an empty string,
// not nullopt, and is left for the parser to judge.
std::optional<std::string> read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (!in && !in.eof()) return std::nullopt;
  return s.str();
}

// The names in the document and the members are spelled alike, odd spellings included, so a rename
// on one side has to be made on the other.
void read_flags(const object_reader& r, enemy_flags& f) {
  r.field("is_viraj_mode", f.is_viraj_mode);
  r.field("is_auto_repair", f.is_auto_repair);
  r.field("is_exploder", f.is_exploder);
  r.field("is_ambulance", f.is_ambulance);
  r.field("is_2item_mode", f.is_2item_mode);
  r.field("is_tesla", f.is_tesla);
  r.field("is_healer", f.is_healer);
  r.field("is_hider", f.is_hider);
  r.field("is_shield", f.is_shield);
  r.field("is_repeater", f.is_repeater);
  r.field("is_clon_mode", f.is_clon_mode);
  r.field("is_faster_after_hit", f.is_faster_after_hit);
  r.field("is_joker", f.is_joker);
  r.field("is_jeep", f.is_jeep);
  r.field("is_boat", f.is_boat);
  r.field("is_submarine", f.is_submarine);
}

}  // namespace

// Builds one kind for each record of the "enemies" array. The nested readers are given the path so
// far, so an error deep in a record can name its whole place. A document without the array gives
// an empty list and an error, so a caller has to look at `errors` and not at the list alone.
std::vector<enemy_kind> read_enemy_kinds(const nlohmann::json& doc,
                                         std::vector<field_error>& errors) {
  object_reader top(doc, "", errors);
  if (!top.ok()) return {};
  const auto* list = top.member("enemies");
  if (!list) {
    top.error("enemies", "missing");
    return {};
  }
  return json_read::read_array<enemy_kind>(
      *list, "enemies", errors, [&errors](const object_reader& r, enemy_kind& k) {
        r.field("key", k.key);
        r.field("family", k.family);
        // Must follow the reading of the key. The document gives the key once; it is copied here
        // and into the catalogue figures below, so that the three names agree.
        k.description.uniqe_name = k.key;
        r.field("displayname", k.description.displayname);
        r.field("dificulty", k.description.dificulty);
        r.field("description", k.description.description);
        r.field("pic", k.description.pic);
        // The nested parts are optional: when one is absent its block is skipped, the members keep
        // their defaults and no error is added.
        if (const auto* f = r.member("flags")) {
          object_reader fr(*f, r.path_of("flags"), errors);
          if (fr.ok()) read_flags(fr, k.flags);
        }
        r.field("clon_number", k.clon_number);
        r.field("speed_after_hit", k.speed_after_hit);
        r.field("item_2", k.item_2);
        if (const auto* eq = r.member("equipment")) {
          k.equipment = json_read::read_array<enemy_equipment>(
              *eq, r.path_of("equipment"), errors, [](const object_reader& er, enemy_equipment& e) {
                er.field("type", e.type);
                er.field("only_item_can", e.only_item_can);
                er.field("nm_selected", e.nm_selected);
                er.field("item_can_destroy", e.item_can_destroy);
                er.field("radius", e.radius);
                er.field("heal_amount", e.heal_amount);
                er.field("range", e.range);
              });
        }
        if (const auto* m = r.member("model")) {
          object_reader mr(*m, r.path_of("model"), errors);
          if (mr.ok()) {
            mr.field("vehicle_type", k.model.vehicle_type);
            mr.field("size", k.model.size);
            mr.field("colour", k.model.colour);
            mr.field("altitude", k.model.altitude);
          }
        }
        // Set outside the test below, so that the figures carry the kind's key even when the
        // record has no catalogue part.
        k.catalogue.uniqe_name = k.key;
        if (const auto* c = r.member("catalogue")) {
          object_reader cr(*c, r.path_of("catalogue"), errors);
          if (cr.ok()) {
            cr.field("score", k.catalogue.score);
            cr.field("maxhealth", k.catalogue.maxhealth);
            cr.field("speed", k.catalogue.speed);
          }
        }
      });
}

parse_result<std::vector<enemy_kind>> parse_enemy_kinds(std::string_view text) {
  return parse_document<std::vector<enemy_kind>>(text, read_enemy_kinds);
}

// Both lists are looked up before either is read, so a document that lacks both gets two errors,
// and the absence of one does not keep the other from being read. The order of the entries
// matters, since levels name a ground and a track by position.
static battlefield_lists read_battlefield(const nlohmann::json& doc,
                                          std::vector<field_error>& errors) {
  battlefield_lists out;
  object_reader top(doc, "", errors);
  if (!top.ok()) return out;
  const auto* grounds = top.member("grounds");
  const auto* music = top.member("music");
  if (!grounds) top.error("grounds", "missing");
  if (!music) top.error("music", "missing");
  if (grounds)
    out.grounds = json_read::read_array<battlefield_ground>(
        *grounds, "grounds", errors, [](const object_reader& r, battlefield_ground& g) {
          r.field("name", g.name);
          r.field("sea", g.sea);
          r.field("weather", g.weather);
        });
  if (music) {
    // A track has only a name, so the ground record serves as a carrier: the name is moved out
    // below and the rest is dropped.
    auto tracks = json_read::read_array<battlefield_ground>(
        *music, "music", errors,
        [](const object_reader& r, battlefield_ground& g) { r.field("name", g.name); });
    for (auto& t : tracks) out.music.push_back(std::move(t.name));
  }
  return out;
}

parse_result<battlefield_lists> parse_battlefield(std::string_view text) {
  return parse_document<battlefield_lists>(text, read_battlefield);
}

// The spawn lists follow the order of `kinds`. A commander, or a kind of unknown family, enters
// none of them, yet its description is kept, so the descriptions can outnumber the keys in the
// three lists.
lvl_str make_level_store(const std::vector<enemy_kind>& kinds, std::vector<lvl_design> builtin) {
  lvl_str store;
  store.lvl = std::move(builtin);
  for (const auto& k : kinds) {
    if (k.family == "vehicle") store.key_normal_tank.push_back(k.key);
    if (k.family == "special") store.key_espical_tank.push_back(k.key);
    if (k.family == "sea") store.key_sea_unit.push_back(k.key);
    store.allenemy_description.push_back(k.description);
  }
  return store;
}

// All or nothing: the content is filled file by file, and the caller gets either the whole of it
// or one error.
parse_result<game_content> load_content(const std::filesystem::path& dir) {
  game_content c;
  parse_result<game_content> failed;
  auto load = [&](const char* file, auto&& read) {
    // Once a file has failed, the later calls return here, so the error handed out belongs to the
    // first bad file in the order of the calls below.
    if (!failed.error.empty()) return;
    auto text = read_text(dir / file);
    if (!text) {
      failed.error = std::string(file) + ": cannot be read";
      return;
    }
    std::vector<field_error> errors;
    // The reader runs only on a document that parsed, and both write to the same list, so the one
    // test below covers bad syntax and bad fields alike.
    if (auto doc = json_read::parse(*text, errors)) read(*doc, errors);
    if (!errors.empty())
      failed.error = std::string(file) + ": " + errors.front().field + ": " + errors.front().problem;
  };
  load("missiles.json", [&](const nlohmann::json& d, std::vector<field_error>& e) {
    c.missiles = read_missile_records(d, e);
  });
  load("enemies.json", [&](const nlohmann::json& d, std::vector<field_error>& e) {
    c.enemies = read_enemy_kinds(d, e);
  });
  load("battlefield.json", [&](const nlohmann::json& d, std::vector<field_error>& e) {
    c.battlefield = read_battlefield(d, e);
  });
  load("levels.json", [&](const nlohmann::json& d, std::vector<field_error>& e) {
    c.builtin_levels = read_level_designs(d, e);
  });
  // The content may be partly filled at this point; it is dropped here and does not reach the
  // caller.
  if (!failed.error.empty()) return failed;
  parse_result<game_content> r;
  r.value = std::move(c);
  return r;
}

// ---------------------------------------------------------------------------------------------
// The content check.

namespace {

// Examines one content directory in a single run. The key sets start empty, are filled by the
// earlier checks and read by the later ones. An object must not run twice: the second time the
// catalogue's keys would already be in their set, and each would be reported as a repeat.
class checker {
public:
  explicit checker(std::filesystem::path dir) : dir_(std::move(dir)) {}

  // Loads the fixed files first, then those the manifest names, then checks in order of
  // dependence. A file that did not load is skipped by its own check, so one bad file does not end
  // the run.
  std::vector<content_error> run() {
    const auto missiles = load_json("missiles.json");
    const auto enemies = load_json("enemies.json");
    const auto battlefield = load_json("battlefield.json");
    const auto builtin = load_json("levels.json");
    const auto manifest = load_json("server/manifest.json");

    // These names stand unless the manifest replaces them, so the server's files are looked for
    // even when there is no manifest. The three loads after it must wait for check_manifest, which
    // may change the names.
    std::string levels_file = "levels.json", missiles_file = "missiles.json",
                enemies_file = "enemies.json";
    if (manifest) check_manifest(*manifest, levels_file, missiles_file, enemies_file);
    const auto server_levels = load_json("server/" + levels_file);
    const auto server_missiles = load_json("server/" + missiles_file);
    const auto server_enemies = load_json("server/" + enemies_file);

    if (missiles) check_missile_records(*missiles);
    if (server_missiles) check_missile_catalogue("server/" + missiles_file, *server_missiles);
    // Has to come before the enemy kinds: it fills the set of catalogued keys they are looked up
    // in. The other way round, each kind with a key would be reported as having no record.
    if (server_enemies) check_enemy_catalogue("server/" + enemies_file, *server_enemies);
    // The second argument switches off the search for catalogue records when that file did not
    // load, so that one missing file does not bring an error for each kind.
    if (enemies) check_enemy_kinds(*enemies, server_enemies.has_value());
    if (battlefield) {
      std::vector<field_error> errs;
      // Kept in a member because the level checks compare their ground and track numbers with the
      // sizes of these lists.
      lists_ = read_battlefield(*battlefield, errs);
      report("battlefield.json", errs);
      // Emptiness is judged only after a clean read; otherwise a list already reported as missing
      // would be reported again as empty.
      if (errs.empty()) {
        if (lists_.grounds.empty()) add("battlefield.json", "grounds", "has no ground");
        if (lists_.music.empty()) add("battlefield.json", "music", "has no music track");
      }
    }
    // Level checks need the lists they index; without them the file was reported already.
    const bool can_check_levels = enemies && battlefield && server_enemies;
    if (builtin && can_check_levels) check_levels("levels.json", *builtin);
    if (server_levels && can_check_levels) check_levels("server/" + levels_file, *server_levels);
    return std::move(errors_);
  }

private:
  std::filesystem::path dir_;
  // In the order of discovery; run() moves the list out at its end.
  std::vector<content_error> errors_;
  battlefield_lists lists_;
  // Keys by where a level may use them: the land set holds the vehicle and special families, the
  // sea set the ships, and the last one each kind that has a key, commanders included. Filled by
  // check_enemy_kinds.
  std::set<std::string> land_templates_, sea_templates_, all_templates_;
  // Keys with a record in the server's enemy catalogue, as opposed to those that have a template.
  std::set<std::string> catalogued_;
  // Set by check_enemy_kinds and asked by the level checks, since a commander level names no
  // commander itself.
  bool has_commander_ = false;

  void add(std::string file, std::string field, std::string problem) {
    errors_.push_back({std::move(file), std::move(field), std::move(problem)});
  }
  // Adds the file name, the one part of a finding that a reader does not know.
  void report(const std::string& file, const std::vector<field_error>& errs) {
    for (const auto& e : errs) add(file, e.field, e.problem);
  }

  // Reports a file that cannot be read or parsed on the spot, so callers only ask whether there is
  // a value and add nothing of their own.
  std::optional<nlohmann::json> load_json(const std::string& file) {
    auto text = read_text(dir_ / file);
    if (!text) {
      add(file, "(file)", "missing or unreadable");
      return std::nullopt;
    }
    std::vector<field_error> errs;
    auto doc = json_read::parse(*text, errs);
    report(file, errs);
    return doc;
  }

  // The three names come in holding their defaults and go out as the manifest gives them, so the
  // caller can use them whatever is found here.
  void check_manifest(const nlohmann::json& doc, std::string& levels, std::string& missiles,
                      std::string& enemies) {
    std::vector<field_error> errs;
    object_reader r(doc, "", errs);
    float version = 0;
    r.field("levels_version", version);
    r.field("levels", levels);
    r.field("missiles", missiles);
    r.field("enemies", enemies);
    report("server/manifest.json", errs);
    // Absence is tested before the value, so that a version left out is reported as missing and
    // not as one that is too low. The value is judged only when the manifest read without errors.
    if (r.ok() && !r.member("levels_version"))
      add("server/manifest.json", "levels_version", "missing");
    else if (errs.empty() && version <= 0)
      add("server/manifest.json", "levels_version",
          "must be above 0, or no device ever downloads the designs");
  }

  // Each id once, each one of the 21, none missing.
  void check_missile_ids(const std::string& file, const std::vector<std::string>& ids,
                         const std::string& list_path, const char* member) {
    // Holds only the ids that passed the two tests before the insertion. A repeat is reported from
    // its second record on. With 21 records in which one id stands twice in the place of another,
    // the result is two errors: one for the repeat, one for the id left out.
    std::set<std::string> seen;
    for (size_t i = 0; i < ids.size(); ++i) {
      const std::string field = json_read::member_path(json_read::index_path(list_path, i), member);
      if (ids[i].empty())
        add(file, field, "missing: the record has no missile id");
      else if (!keys::is_missile_id(ids[i]))
        add(file, field, "\"" + ids[i] + "\" is not one of the 21 missile ids");
      else if (!seen.insert(ids[i]).second)
        add(file, field, "\"" + ids[i] + "\" appears more than once");
    }
    for (auto id : keys::missile_ids)
      if (!seen.count(std::string(id)))
        add(file, list_path.empty() ? "(document)" : list_path,
            "missile id \"" + std::string(id) + "\" has no record");
  }

  // Stops when the reader found errors, as the other document checks do: figures from half-read
  // records would bring misleading findings after the real one.
  void check_missile_records(const nlohmann::json& doc) {
    std::vector<field_error> errs;
    auto records = read_missile_records(doc, errs);
    report("missiles.json", errs);
    if (!errs.empty()) return;
    std::vector<std::string> ids;
    for (const auto& m : records.missiles) ids.push_back(m.uniq_key);
    check_missile_ids("missiles.json", ids, "missiles", "uniq_key");
    // The new side of each pair is held against the current ids; the old side may be any text.
    for (const auto& [old_id, id] : records.legacy_ids)
      if (!keys::is_missile_id(id))
        add("missiles.json", "legacy_ids." + old_id, "\"" + id + "\" is not a missile id");
    for (size_t i = 0; i < records.missiles.size(); ++i) {
      const auto& m = records.missiles[i];
      const auto at = json_read::index_path("missiles", i);
      if (m.multiply < 1) add("missiles.json", at + ".multiply", "must be at least 1");
      if (m.power_need < 0) add("missiles.json", at + ".power_need", "must not be negative");
    }
  }

  // Here the document itself is the array, hence the empty path given to the reader and to the id
  // check, which then names the place "(document)".
  void check_missile_catalogue(const std::string& file, const nlohmann::json& doc) {
    std::vector<field_error> errs;
    auto entries = read_missile_catalogue(doc, "", errs);
    report(file, errs);
    if (!errs.empty()) return;
    std::vector<std::string> ids;
    for (const auto& m : entries) ids.push_back(m.uniqe_name);
    check_missile_ids(file, ids, "", "uniqe_name");
    for (size_t i = 0; i < entries.size(); ++i) {
      const auto& m = entries[i];
      const auto at = json_read::index_path("", i);
      if (m.give_count < 1) add(file, at + ".give_count", "a pack must hold at least 1 missile");
      if (m.radius <= 0) add(file, at + ".radius", "must be above 0");
      if (m.speed <= 0) add(file, at + ".speed", "must be above 0");
    }
    if (!entries.empty()) {
      // The two ends are enough, for when the least equals the greatest all are equal: radii of 5,
      // 5 and 5 are reported, 5, 5 and 8 pass. A catalogue of a single record is reported too.
      auto [lo, hi] = std::minmax_element(entries.begin(), entries.end(),
                                          [](auto& a, auto& b) { return a.radius < b.radius; });
      if (lo->radius == hi->radius)
        add(file, "(document)", "every radius is the same: the marker scale divides by zero");
    }
  }

  // Does two jobs: it judges the records and collects their keys for the checks of the kinds and
  // levels that follow.
  void check_enemy_catalogue(const std::string& file, const nlohmann::json& doc) {
    std::vector<field_error> errs;
    auto records = read_enemy_catalogue(doc, errs);
    report(file, errs);
    if (!errs.empty()) return;
    for (size_t i = 0; i < records.size(); ++i) {
      const auto& e = records[i];
      const auto at = json_read::index_path("", i);
      if (e.uniqe_name.empty()) {
        add(file, at + ".uniqe_name", "missing: the record has no enemy key");
        // Nothing can be looked up under an empty key, so it stays out of the set and the record's
        // figures are not judged.
        continue;
      }
      // The insertion adds the key and tells in the same step whether it was there before.
      if (!catalogued_.insert(e.uniqe_name).second)
        add(file, at + ".uniqe_name", "\"" + e.uniqe_name + "\" appears more than once");
      if (e.maxhealth <= 0)
        add(file, at + ".maxhealth", "must be above 0, or the unit can never be damaged");
      if (e.speed <= 0) add(file, at + ".speed", "must be above 0, or the unit stands still");
    }
    // A single record has equal ends by nature, so the test starts at two.
    if (records.size() > 1) {
      auto [lo, hi] = std::minmax_element(records.begin(), records.end(), [](auto& a, auto& b) {
        return a.maxhealth < b.maxhealth;
      });
      if (lo->maxhealth == hi->maxhealth)
        add(file, "(document)", "every maxhealth is the same: the health bar width divides by zero");
    }
  }

  // Takes two passes. The first sorts the keys into the template sets, the second judges each
  // kind. They cannot be merged, because a kind may release another that stands further down the
  // list, and the land set must be complete before that name is looked up.
  void check_enemy_kinds(const nlohmann::json& doc, bool have_catalogue) {
    const std::string file = "enemies.json";
    std::vector<field_error> errs;
    auto kinds = read_enemy_kinds(doc, errs);
    report(file, errs);
    if (!errs.empty()) return;
    for (const auto& k : kinds) {
      if (k.family == "vehicle" || k.family == "special") land_templates_.insert(k.key);
      if (k.family == "sea") sea_templates_.insert(k.key);
      if (k.family == "commander") has_commander_ = true;
    }
    std::set<std::string> seen;
    for (size_t i = 0; i < kinds.size(); ++i) {
      const auto& k = kinds[i];
      const auto at = json_read::index_path("enemies", i);
      if (k.key.empty()) {
        add(file, at + ".key", "missing: the kind has no enemy key");
        continue;
      }
      if (!seen.insert(k.key).second)
        add(file, at + ".key", "\"" + k.key + "\" appears more than once");
      // Entered before the family is judged, so a level that introduces a kind of unknown family
      // does not get a second report for the same mistake.
      all_templates_.insert(k.key);
      if (!families.count(k.family))
        add(file, at + ".family",
            "\"" + k.family + "\" is not one of vehicle, special, sea, commander");
      if (k.description.displayname.empty())
        add(file, at + ".displayname", "missing: the HUD shows the kind by this name");
      if (have_catalogue && !catalogued_.count(k.key))
        add(file, at + ".key",
            "\"" + k.key + "\" has no enemy catalogue record: it would stand still and take no damage");
      // This rule and the next run one way: the kind with the fixed key must carry the flag, but a
      // kind with another key may carry it as well.
      if (k.key == keys::enemy_joker && !k.flags.is_joker)
        add(file, at + ".flags.is_joker", "the kind keyed \"joker\" must change kind");
      if (k.key == keys::enemy_ambulance && !k.flags.is_ambulance)
        add(file, at + ".flags.is_ambulance", "the kind keyed \"ambulance\" must be the rescue vehicle");
      // Looked up in the land set, so a special kind will do as well as a vehicle, while the key
      // of a ship is reported.
      if (k.flags.is_2item_mode && !land_templates_.count(k.item_2))
        add(file, at + ".item_2", "\"" + k.item_2 + "\" names no vehicle kind to release");
      // The number counts only together with the flag; without it, any value passes.
      if (k.flags.is_clon_mode && k.clon_number < 1)
        add(file, at + ".clon_number", "a cloner needs at least 1 copy");
      for (size_t j = 0; j < k.equipment.size(); ++j) {
        const auto& e = k.equipment[j];
        const auto eq = json_read::index_path(at + ".equipment", j);
        if (!equipment_types.count(e.type))
          add(file, eq + ".type", "\"" + e.type + "\" is not a known field item");
        // Both lists of ids get the same test, and an error names the equipment record, not which
        // of the two lists held the id.
        for (const auto* ids : {&e.nm_selected, &e.item_can_destroy})
          for (const auto& id : *ids)
            if (!keys::is_missile_id(id))
              add(file, eq, "\"" + id + "\" is not a missile id");
      }
    }
    if (!has_commander_) add(file, "enemies", "no kind of family commander: commander levels cannot start");
  }

  // Reports at most one problem for a key, the most basic first: empty, then no template in the
  // given set, then no catalogue record. The last word passed in serves only the message.
  void check_key(const std::string& file, const std::string& field, const std::string& key,
                 const std::set<std::string>& templates, const char* what) {
    if (key.empty()) {
      add(file, field, "is empty: names no template");
      return;
    }
    if (!templates.count(key)) {
      add(file, field, "\"" + key + "\" names no " + what + " template");
      return;
    }
    if (!catalogued_.count(key))
      add(file, field,
          "\"" + key + "\" has no enemy catalogue record: it would stand still and take no damage");
  }

  // Relies on the ground and track lists and the key sets being filled, so it runs after the other
  // checks. Levels are judged one by one, and a level can bring several findings.
  void check_levels(const std::string& file, const nlohmann::json& doc) {
    std::vector<field_error> errs;
    auto levels = read_level_designs(doc, errs);
    report(file, errs);
    if (!errs.empty()) return;
    // The empty list needs its own test, because 0 % 6 is 0 and would pass as a multiple. 60
    // levels pass; 62 leave a remainder of 2 and are reported.
    if (levels.empty() || levels.size() % 6 != 0)
      add(file, "(document)",
          std::to_string(levels.size()) + " levels: the count must be a non-zero multiple of 6");
    using mode = lvl_design::chalesh_mode;
    for (size_t i = 0; i < levels.size(); ++i) {
      const auto& d = levels[i];
      const auto at = json_read::index_path("", i);
      // What a level needs depends on its mode, so one with an unknown mode gets this finding and
      // no other.
      if (!d.mode_is_known()) {
        add(file, at + ".mymode",
            std::to_string(static_cast<int32_t>(d.mymode)) + " is not a mode (0 to 7)");
        continue;
      }
      // The number is a position counted from 0: with 8 grounds, 0 to 7 pass and 8 is reported.
      if (d.nm_ground < 0 || static_cast<size_t>(d.nm_ground) >= lists_.grounds.size())
        add(file, at + ".nm_ground",
            std::to_string(d.nm_ground) + " is outside the " +
                std::to_string(lists_.grounds.size()) + " grounds of battlefield.json");
      if (d.nm_track_snd < 0 || static_cast<size_t>(d.nm_track_snd) >= lists_.music.size())
        add(file, at + ".nm_track_snd",
            std::to_string(d.nm_track_snd) + " is outside the " +
                std::to_string(lists_.music.size()) + " music tracks of battlefield.json");
      if (d.spawn_in_sec < 1) add(file, at + ".spawn_in_sec", "must be at least 1 second");
      // A victory level is let off: its game time is not judged.
      if (d.mymode != mode::victory && d.game_time < 1)
        add(file, at + ".game_time", "must be at least 1 second");

      // Gives each name its position in the list, so that one bad entry can be found. An empty
      // list passes here; whether it is allowed is settled by the mode further down.
      auto check_list = [&](const char* name, const std::vector<std::string>& list,
                            const std::set<std::string>& templates, const char* what) {
        for (size_t j = 0; j < list.size(); ++j)
          check_key(file, json_read::index_path(at + "." + name, j), list[j], templates, what);
      };
      // This list and the next are held against the same set, so either may mix vehicle and
      // special kinds.
      check_list("list_normal_ai", d.list_normal_ai, land_templates_, "vehicle");
      check_list("list_especial_ai", d.list_especial_ai, land_templates_, "vehicle");
      check_list("list_sea_ai", d.list_sea_ai, sea_templates_, "ship");
      // Optional, so an empty key is no finding. A key that is given may name a kind of any
      // family, a commander included.
      if (!d.key_new_enemy.empty())
        check_key(file, at + ".key_new_enemy", d.key_new_enemy, all_templates_, "enemy");

      // Asks each mode for what it spawns from: a sea level for its sea list, a commander level
      // for a commander kind and a count to kill, the others for at least one of the two land
      // lists.
      switch (d.mymode) {
        case mode::sea:
          if (d.list_sea_ai.empty())
            add(file, at + ".list_sea_ai", "is empty: a sea level would spawn nothing");
          break;
        case mode::commonder:
          if (d.nm_must_kill < 1)
            add(file, at + ".nm_must_kill", "must be at least 1, or the level is won at once");
          if (!has_commander_)
            add(file, at + ".mymode", "a commander level needs a kind of family commander");
          break;
        case mode::special:
          // Tested apart from check_key so that the message says what the level lacks.
          if (d.key_especial_enemy_for_kill.empty())
            add(file, at + ".key_especial_enemy_for_kill", "missing: a special level needs its marked kind");
          else
            check_key(file, at + ".key_especial_enemy_for_kill", d.key_especial_enemy_for_kill,
                      land_templates_, "vehicle");
          // A special level needs its ordinary spawns besides the marked kind, so it goes on to
          // the test of the land lists.
          [[fallthrough]];
        default:
          // One filled list of the two is enough.
          if (d.list_normal_ai.empty() && d.list_especial_ai.empty())
            add(file, at + ".list_normal_ai", "is empty, as is list_especial_ai: the level would spawn nothing");
          break;
      }
    }
  }
};

}  // namespace

// A new checker for each call, so no keys or findings carry over from an earlier directory. An
// empty result means that these checks found nothing to report.
std::vector<content_error> check_content(const std::filesystem::path& dir) {
  return checker(dir).run();
}

}  // namespace game
