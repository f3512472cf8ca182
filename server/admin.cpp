/*
 * Carries out the operator's commands against the server's storage and turns their outcome into
 * text and an exit code. run_admin_command matches the words of a command line against one table,
 * checks how many arguments follow the name and calls that entry's runner. The runners read
 * arguments by position and hand over to the admin_ functions, which check their input before they
 * write. Publishing a catalogue and seeding from the content folder share the manifest, which says
 * which file holds which catalogue. Exit code 0 means done or nothing to change, 1 a command that
 * failed, 2 a wrong command line or value.
 */
#include "server/admin.hpp"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <nlohmann/json.hpp>

#include "game/data/content.hpp"
#include "game/data/profile_keys.hpp"
#include "server/files.hpp"
#include "server/missions.hpp"
#include "server/names.hpp"
#include "server/news.hpp"
#include "server/package.hpp"
#include "server/rank_index.hpp"
#include "server/service.hpp"

namespace separ::server {
namespace {

// True when the stream is still good after the write. A file that could not be opened leaves the
// stream failed and makes the write do nothing, so the one test at the end reports that case too.
bool write_file(const std::filesystem::path& p, std::string_view body) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(body.data(), static_cast<std::streamsize>(body.size()));
  return static_cast<bool>(out);
}

// Also serves as the "not found" index in admin_publish, being one past the last valid one.
constexpr size_t catalogue_count = 5;
// The file names stand in the same order as `names` below: files[i] holds the catalogue names[i],
// so the two arrays must change together. The values given here are the defaults for whatever the
// manifest leaves out.
struct manifest {
  int64_t levels_version = 0;
  std::string files[catalogue_count] = {"missiles.json", "enemies.json", "levels.json", "missions.json",
                                        "rewards.json"};
};
// The first three go through the game's content check, the last two through the mission check.
constexpr std::string_view names[catalogue_count] = {catalogue_missiles, catalogue_enemies, catalogue_levels,
                                                     catalogue_missions, catalogue_rewards};

std::optional<manifest> read_manifest(const std::filesystem::path& content_dir, std::string& problem) {
  const auto text = read_whole_file(content_dir / "server" / "manifest.json");
  // Exceptions are turned off, so malformed text gives a discarded value, and an absent file gives
  // a JSON null. Neither is an object, which lets the single test below cover both.
  const auto doc = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
  if (!doc.is_object()) {
    problem = (content_dir / "server" / "manifest.json").string() + ": missing or not a JSON object";
    return std::nullopt;
  }
  manifest m;
  if (const auto it = doc.find("levels_version"); it != doc.end() && it->is_number_integer())
    m.levels_version = it->get<int64_t>();
  // An entry that is absent or not a string keeps its default name, so a manifest that is just {}
  // is still a valid one.
  for (size_t i = 0; i < catalogue_count; ++i)
    if (const auto it = doc.find(std::string(names[i])); it != doc.end() && it->is_string())
      m.files[i] = it->get<std::string>();
  return m;
}

// Keeps a temporary folder for exactly as long as the check needs it.
struct temp_dir {
  std::filesystem::path path;
  // mkdtemp writes the final name over the X's in place, hence the mutable string. If it fails,
  // `path` stays empty, and that is how the caller learns of it.
  temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "separ-publish-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  // The error_code form is used because a destructor must not throw. An empty path means that no
  // folder was made, so there is nothing to remove.
  ~temp_dir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

// An empty list means the document is accepted. A `which` other than the missions catalogue is
// checked as rewards, so callers must pass one of these two names.
std::vector<std::string> check_mission_document(const std::filesystem::path& content_dir, std::string_view which,
                                                std::string_view body) {
  std::string problem;
  const auto ctx = read_mission_context(content_dir, problem);
  // Without the context neither check can run, so the reason it could not be read becomes the one
  // problem returned.
  if (!ctx) return {problem};
  return which == catalogue_missions ? check_missions(body, *ctx) : check_rewards(body, *ctx);
}

}  // namespace

// Both an account that was never banned and one whose ban was lifted become banned. The result of
// update_account tells whether the account exists, so `changed` is needed to tell a new ban from
// one already in force.
admin_result admin_ban(storage& db, std::string_view username) {
  bool changed = false;
  const auto a = db.update_account(username, [&](account& acc, change_effects&) {
    changed = acc.ban != ban_state::banned;
    acc.ban = ban_state::banned;
    return changed;
  });
  if (!a) return admin_result::no_account;
  return changed ? admin_result::done : admin_result::unchanged;
}

// Lifts a ban that is in force; an account in another state is left as it is and reported as
// unchanged. The state becomes `lifted` and not `none`, so the account still shows that it was
// banned once.
admin_result admin_unban(storage& db, std::string_view username) {
  bool changed = false;
  const auto a = db.update_account(username, [&](account& acc, change_effects& fx) {
    if (acc.ban != ban_state::banned) return false;
    acc.ban = ban_state::lifted;
    // The support record "ban" = "0" belongs to the same update as the state, so the two are
    // handed to the storage together. The early return above keeps a repeated unban from adding a
    // second record.
    fx.support.emplace_back("ban", "0");
    changed = true;
    return true;
  });
  if (!a) return admin_result::no_account;
  return changed ? admin_result::done : admin_result::unchanged;
}

admin_result admin_rename(storage& db, std::string_view username, std::string_view displayname,
                          const limits& lim) {
  // The name is judged after normalising, so text of which nothing remains is refused as a bad
  // value. This comes before the account is looked up: a bad name for an unknown account gives
  // bad_value, not no_account.
  const auto name = normalise_displayname(displayname, lim.displayname_chars);
  if (name.empty()) return admin_result::bad_value;
  const auto a = db.update_account(username, [&](account& acc, change_effects&) {
    acc.displayname = name;
    return true;
  });
  return a ? admin_result::done : admin_result::no_account;
}

// Sets one member of an account's profile. All checks on the value are done before the update, so
// the lambda can use `number`, `level` and `index` without testing them again.
admin_result admin_set(storage& db, std::string_view username, std::string_view member,
                       std::string_view value, const limits& lim) {
  if (member == "displayname") return admin_rename(db, username, value, lim);
  const auto index = protocol::profile_int_index(member);
  const auto number = protocol::parse_int32(value);
  std::optional<int32_t> level;
  // No integer member of the profile table starts with "lvl" ("lastlvl" does not), so this prefix
  // is free for single levels: "lvl12" with value "3" gives level 12 three stars. A new table
  // member with that prefix would be caught here and never reach the table lookup.
  if (member.substr(0, 3) == "lvl") {
    level = protocol::parse_int32(member.substr(3));
    if (!level || *level < 0 || *level > lim.profile.max_level || !number || *number < 0 || *number > 3)
      return admin_result::bad_value;
  } else if (member == "alltoken") {
    // The limit counts bytes, not characters. This branch also keeps the token away from the
    // number test below, since it need not be a number.
    if (value.size() > lim.profile.max_token_bytes) return admin_result::bad_value;
  } else if (!index || !number) {
    return admin_result::bad_value;
  }
  const auto a = db.update_account(username, [&](account& acc, change_effects&) {
    auto& p = acc.profile;
    if (level) {
      p.stars[*level] = *number;
      // The star total is a member of its own, so it is summed again from the whole map after a
      // level changes. With stars {0: 3, 1: 2}, setting lvl1 to 3 makes it 6. A total set directly
      // through "diamonds" therefore lasts until the next lvlN change.
      int64_t total = 0;
      for (const auto& [l, s] : p.stars) total += s;
      p.ints[protocol::member_diamonds] = static_cast<int32_t>(total);
    } else if (member == "alltoken") {
      p.alltoken = std::string(value);
    } else {
      p.ints[*index] = *number;
    }
    return true;
  });
  return a ? admin_result::done : admin_result::no_account;
}

// Checks a new catalogue document and stores it if the check finds nothing. An empty list means it
// was published; otherwise the list holds the reasons and the stored catalogue is untouched.
std::vector<std::string> admin_publish(storage& db, const std::filesystem::path& content_dir,
                                       std::string_view catalogue, const std::string& body) {
  std::string problem;
  const auto m = read_manifest(content_dir, problem);
  if (!m) return {problem};
  size_t which = catalogue_count;
  for (size_t i = 0; i < catalogue_count; ++i)
    if (names[i] == catalogue) which = i;
  if (which == catalogue_count)
    return {"unknown catalogue \"" + std::string(catalogue) + "\" (missiles, enemies, levels, missions or rewards)"};
  // These two are checked against a context read straight from the content folder, so they need no
  // temporary copy and finish here. Past this block `which` is 0, 1 or 2.
  if (catalogue == catalogue_missions || catalogue == catalogue_rewards) {
    const auto problems = check_mission_document(content_dir, catalogue, body);
    if (!problems.empty()) return problems;
    db.publish(catalogue, body);
    return {};
  }

  // The check reads a whole content folder: the game's own files, the server's manifest and
  // the three documents as they would stand after this publish.
  temp_dir tmp;
  if (tmp.path.empty()) return {"cannot make a temporary folder"};
  std::error_code ec;
  std::filesystem::create_directories(tmp.path / "server", ec);
  // The empty path stands for the content folder itself. Neither pass goes deeper, so JSON files
  // in other subfolders are not copied.
  for (const auto& sub : {std::filesystem::path(), std::filesystem::path("server")}) {
    for (const auto& entry : std::filesystem::directory_iterator(content_dir / sub, ec)) {
      if (entry.is_regular_file() && entry.path().extension() == ".json")
        std::filesystem::copy_file(entry.path(), tmp.path / sub / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
  }
  // Runs after the copying so that it overwrites the folder's versions. Publishing enemies writes
  // the new body for index 1 and the stored missiles and levels for 0 and 2, so the new document
  // is checked together with those in use. A catalogue that the storage does not hold keeps the
  // copy from the content folder.
  for (size_t i = 0; i < 3; ++i) {
    const auto stored = i == which ? std::optional<std::string>(body) : db.catalogue(names[i]);
    if (stored && !write_file(tmp.path / "server" / m->files[i], *stored))
      return {"cannot write the check's copy of " + m->files[i]};
  }
  std::vector<std::string> problems;
  for (const auto& e : game::check_content(tmp.path))
    problems.push_back(e.file + " " + e.field + ": " + e.problem);
  if (!problems.empty()) return problems;
  db.publish(catalogue, body);
  return {};
}

// Loads the five catalogue documents named by the manifest into the storage. On failure it returns
// false with the first reason in `problem`.
bool seed_from_content(storage& db, const std::filesystem::path& content_dir, std::string& problem) {
  const auto m = read_manifest(content_dir, problem);
  if (!m) return false;
  // The documents are gathered here and handed over in one call at the end, so a file that fails
  // halfway through the loop leaves the storage as it was.
  std::vector<std::pair<std::string, std::string>> docs;
  for (size_t i = 0; i < catalogue_count; ++i) {
    const auto path = content_dir / "server" / m->files[i];
    auto text = read_whole_file(path);
    if (!text) {
      problem = path.string() + ": cannot be read";
      return false;
    }
    // Indexes 3 and 4 are missions and rewards, the two that go through the mission check.
    if (i >= 3)
      if (const auto problems = check_mission_document(content_dir, names[i], *text); !problems.empty()) {
        problem = path.string() + ": " + problems.front();
        return false;
      }
    docs.emplace_back(std::string(names[i]), std::move(*text));
  }
  db.seed(docs, m->levels_version);
  return true;
}

namespace {

// True when the key is exactly one of the bases followed by one of the suffixes.
bool known_base_or_suffix(std::string_view key, const std::vector<std::string>& bases) {
  namespace k = game::keys;
  static constexpr std::string_view suffixes[] = {
      k::suffix_fa_name, k::suffix_eng_name, k::suffix_count, k::suffix_mustbuy, k::suffix_first_count,
      k::suffix_diamond_need, k::suffix_money_need, k::suffix_give_count, k::suffix_power_need, k::suffix_speed,
      k::suffix_damage, k::suffix_extera_damage, k::suffix_radius, k::suffix_score, k::suffix_maxhealth,
      k::suffix_item_used_in_match, k::suffix_explode_in_match};
  // The search goes on after a base that fits without a known suffix, because one id can begin
  // another: "oghab3_count" starts with "oghab", which leaves "3_count", and matches once "oghab3"
  // is tried. The prefix test also ensures that the key is at least as long as the base, which the
  // later substr relies on.
  for (const auto& b : bases)
    if (key.substr(0, b.size()) == b)
      for (const auto suf : suffixes)
        if (key.substr(b.size()) == suf) return true;
  return false;
}

}  // namespace

// Tells whether the game's profile can hold this key. It tries the fixed names, then the star key
// of a level, then an id with a suffix; the content folder is read for the last step alone.
bool is_profile_key(std::string_view key, const std::filesystem::path& content_dir) {
  namespace k = game::keys;
  // The hash suffix is taken off first, so the hash key that goes with an accepted key is accepted
  // by the same rules. The size test leaves at least one character, so the suffix alone is not
  // stripped to nothing.
  if (key.size() > k::suffix_hash.size() && key.substr(key.size() - k::suffix_hash.size()) == k::suffix_hash)
    key.remove_suffix(k::suffix_hash.size());
  static constexpr std::string_view named[] = {
      k::money, k::tmpmoney, k::money_in_match, k::lvlcanplay, k::myselectedlvl, k::all_diamonds,
      k::tmp_all_diamonds, k::allslot, k::ban, k::firstplay, k::kharidslot, k::easy, k::win_count,
      k::win_count_without_loose, k::win_count_with_3_diamond, k::win_count_with_3_diamond_without_loose,
      k::singup, k::quest, k::min_missile_damage, k::max_missile_damage, k::min_missile_speed,
      k::max_missile_speed, k::min_missile_radius, k::max_missile_radius, k::min_enemy_damage,
      k::max_enemy_damage, k::alldata_lvl, k::data_lvl_recived, k::data_enemy_recived, k::data_missile_recived,
      k::data_lvl_recived_version, k::all_slot_item};
  for (const auto n : named)
    if (key == n) return true;
  // "lvl" and "diamond" take 3 + 7 = 10 characters, and what lies between them is the level:
  // "lvl12diamond" has 12 characters, so the two from position 3 give "12". The key is then built
  // again from the number and compared, so a different spelling of the same number does not pass.
  if (key.size() > 10 && key.substr(0, 3) == "lvl" && key.substr(key.size() - 7) == "diamond") {
    const auto n = protocol::parse_int32(key.substr(3, key.size() - 10));
    if (n && *n >= 0 && k::level_stars(*n) == key) return true;
  }
  // The built-in missile ids are joined by the missiles and enemies of the content folder, so
  // newly added ones count as well. If the context cannot be read, the built-in ids still work and
  // the reason is dropped.
  std::vector<std::string> bases(k::missile_ids.begin(), k::missile_ids.end());
  std::string problem;
  if (const auto ctx = read_mission_context(content_dir, problem)) {
    bases.insert(bases.end(), ctx->missile_ids.begin(), ctx->missile_ids.end());
    bases.insert(bases.end(), ctx->enemy_keys.begin(), ctx->enemy_keys.end());
  }
  return known_base_or_suffix(key, bases);
}

std::optional<support_mode> support_mode_named(std::string_view name) {
  if (name == "int") return support_mode::int_value;
  if (name == "float") return support_mode::float_value;
  if (name == "string") return support_mode::string_value;
  return std::nullopt;
}

namespace {

// Gathers all the problems instead of stopping at the first, so the operator sees them together.
// `force` skips the key table and nothing else: an empty key, a value that does not fit its mode
// and text that is not UTF-8 are still refused.
std::vector<std::string> check_support_value(const std::filesystem::path& content_dir, support_mode mode,
                                             std::string_view key, std::string_view value, bool force) {
  std::vector<std::string> out;
  if (key.empty()) out.push_back("the key is empty");
  else if (!force && !is_profile_key(key, content_dir))
    out.push_back("\"" + std::string(key) + "\" is not a key of the game's profile key table (--force writes it anyway)");
  if (mode == support_mode::int_value && !protocol::parse_int32(value)) out.push_back("not a 32-bit integer");
  if (mode == support_mode::float_value) {
    // strtof needs a terminated string, hence the copy. `end` must reach the terminator, which
    // refuses "1.5x". Empty text would pass that test, as `end` then stays at the start, so it is
    // tested by itself. The isfinite test refuses "nan", "inf" and numbers too large for a float,
    // such as "1e50".
    char* end = nullptr;
    const std::string v(value);
    const float f = std::strtof(v.c_str(), &end);
    if (v.empty() || *end != '\0' || !std::isfinite(f)) out.push_back("not a finite number");
  }
  // Encoding and decoding again serves as the UTF-8 test. The 4000 bytes are counted on the value
  // before encoding, so text in two-byte letters may have 2000 of them.
  if (mode == support_mode::string_value &&
      (!protocol::form_decode(protocol::form_encode(value)) || value.size() > 4000))
    out.push_back("not UTF-8 text of at most 4000 bytes");
  if (!protocol::form_decode(protocol::form_encode(key))) out.push_back("the key is not UTF-8");
  return out;
}

}  // namespace

std::vector<std::string> admin_support_add(storage& db, const std::filesystem::path& content_dir,
                                           std::string_view username, support_mode mode, std::string_view key,
                                           std::string_view value, bool force) {
  // The value is checked before the account is looked up, so for a wrong value and an unknown name
  // the operator sees the value's problems first.
  auto problems = check_support_value(content_dir, mode, key, value, force);
  if (!problems.empty()) return problems;
  const auto a = db.find_account(username);
  if (!a) return {"no such account"};
  // The record is tied to the account's uid, not to the name given on the command line.
  db.add_support_record(a->uid, mode, key, value);
  return {};
}

std::vector<std::string> admin_support_global(storage& db, const std::filesystem::path& content_dir,
                                              support_mode mode, std::string_view key, std::string_view value,
                                              bool force) {
  auto problems = check_support_value(content_dir, mode, key, value, force);
  if (problems.empty()) db.set_global_support(mode, key, value);
  return problems;
}

// Returns the new record's number, or 0 with the reasons in `problems`; the caller relies on 0
// never coming with a stored record. An empty username makes the record a general one.
int64_t admin_news_add(storage& db, std::string_view username, std::string_view text, std::string_view link,
                       std::vector<std::string>& problems) {
  news_record n;
  n.text = std::string(text);
  n.link = std::string(link);
  if (!username.empty()) {
    const auto a = db.find_account(username);
    if (!a) {
      problems = {"no such account"};
      return 0;
    }
    n.personal = true;
    n.target_uid = a->uid;
  }
  problems = check_news(n);
  return problems.empty() ? db.add_news(n) : 0;
}

int64_t admin_announce(storage& db, const server_config& cfg, std::string_view text, std::string_view link,
                       std::string_view package_id, std::vector<std::string>& problems) {
  // The leading 0 is just a filler for the number; the one to report is what add_announcement
  // returns.
  const announcement a{0, std::string(text), std::string(link), std::string(package_id)};
  problems = check_announcement(a, cfg.package_name);
  return problems.empty() ? db.add_announcement(a) : 0;
}

// Makes stored text fit to print in a listing. Tabs and line ends are escaped because the listings
// use them to part columns and rows, and a backslash is doubled so that a real "\n" in the text
// cannot be confused with an escaped line end. Other bytes pass unchanged, so UTF-8 letters stay
// readable.
std::string escape_for_terminal(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Plain char may be signed, and a byte such as 0xc2 would then be negative and count as below
    // 0x20.
    const auto u = static_cast<unsigned char>(c);
    // C1 controls (U+0080 to U+009F) start escape sequences on some terminals too.
    if (u == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0 &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      char buf[12];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(text[++i]));
      out += buf;
    } else if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (u < 0x20 || u == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      out += buf;
    } else out += c;
  }
  return out;
}


namespace {

// Holds references to the session and to the argument list of run_admin_command, so it is valid
// while the command runs and must not be kept after that.
struct admin_call {
  const admin_session& s;
  const std::vector<std::string>& args;  // the words after the command's name
  bool force;
};

// "unchanged" counts as success, so repeating a ban does not fail a script. The return after the
// switch answers for a value outside the enum.
int report(const admin_session& s, admin_result r) {
  switch (r) {
    case admin_result::done: s.out << "done\n"; return 0;
    case admin_result::unchanged: s.out << "unchanged\n"; return 0;
    case admin_result::no_account: s.err << "no such account\n"; return 1;
    case admin_result::bad_value: s.err << "not a value for that member\n"; return 2;
  }
  return 1;
}

int done_or_unchanged(const admin_session& s, bool changed) {
  return report(s, changed ? admin_result::done : admin_result::unchanged);
}

// Writes the problems, one a line; true when there are none.
bool no_problems(const admin_session& s, const std::vector<std::string>& problems) {
  for (const auto& p : problems) s.err << p << "\n";
  return problems.empty();
}

int problems_or_done(const admin_session& s, const std::vector<std::string>& problems) {
  if (!no_problems(s, problems)) return 1;
  s.out << "done\n";
  return 0;
}

// Record numbers and row counts must be positive; zero, negative numbers and those above
// 2147483647 give nothing.
std::optional<int64_t> number_arg(const std::string& text) {
  const auto v = protocol::parse_int32(text);
  if (!v || *v <= 0) return std::nullopt;
  return *v;
}

// The optional row count of a listing; nothing when it is there but not a positive number.
std::optional<size_t> row_count(const admin_call& c, size_t otherwise) {
  if (c.args.empty()) return otherwise;
  const auto v = number_arg(c.args[0]);
  if (!v) return std::nullopt;
  return static_cast<size_t>(*v);
}

int user_show(const admin_call& c) {
  auto& db = c.s.db;
  const auto acc = db.find_account(c.args[0]);
  if (!acc) return report(c.s, admin_result::no_account);
  // The record is parsed into ordered JSON so that its members keep their order and the ones added
  // below follow them.
  auto j = nlohmann::ordered_json::parse(profile_record_json(*acc));
  j["username"] = acc->username;
  j["uidsys"] = acc->uidsys;
  j["phone"] = acc->phone;
  j["ban_state"] = acc->ban == ban_state::banned ? "banned" : acc->ban == ban_state::lifted ? "lifted" : "none";
  j["alltoken"] = acc->profile.alltoken;
  auto support = nlohmann::ordered_json::array();
  // The record's own member name becomes a key beside "id", as in {"id": 7, "money": "500"}.
  for (const auto& r : db.support_records(acc->uid)) support.push_back({{"id", r.id}, {r.member, r.value}});
  j["support"] = support;
  c.s.out << j.dump(2) << "\n";
  return 0;
}

int publish(const admin_call& c) {
  const auto& catalogue = c.args[0];
  const auto body = read_whole_file(c.args[1]);
  if (!body) {
    c.s.err << "cannot read " << c.args[1] << "\n";
    return 1;
  }
  if (!no_problems(c.s, admin_publish(c.s.db, c.s.cfg.content_dir, catalogue, *body))) return 1;
  // The level version is read after the publish, so the line shows the one now in force.
  c.s.out << "published " << catalogue << "; level version " << c.s.db.levels_version() << "\n";
  return 0;
}

int board(const admin_call& c) {
  const auto rows = row_count(c, 10);
  if (!rows) return report(c.s, admin_result::bad_value);
  // The ranking is built afresh from the stored entries on each call, and this index is dropped
  // when the command ends.
  rank_index board;
  board.rebuild(c.s.db.board_entries());
  size_t rank = 0;
  for (const auto& e : board.top(*rows))
    c.s.out << ++rank << '\t' << e.diamonds << '\t' << e.money << '\t' << e.uid << '\t' << e.displayname.c_str()
            << '\n';
  return 0;
}

// A record for the account, or a global one without it. `mode_at` is where the value's mode
// stands among the words; the key is the word before it and the value the word after.
int support_add(const admin_call& c, std::optional<std::string_view> username, size_t mode_at) {
  // For "support add NAME KEY int 5" the words are NAME, KEY, int, 5 and `mode_at` is 2; for
  // "support global KEY int 5" it is 1. The argument counts in the command table ensure that the
  // words on both sides exist.
  const auto mode = support_mode_named(c.args[mode_at]);
  if (!mode) return report(c.s, admin_result::bad_value);
  const auto& key = c.args[mode_at - 1];
  const auto& value = c.args[mode_at + 1];
  const auto& dir = c.s.cfg.content_dir;
  return problems_or_done(c.s, username ? admin_support_add(c.s.db, dir, *username, *mode, key, value, c.force)
                                        : admin_support_global(c.s.db, dir, *mode, key, value, c.force));
}

int support_list(const admin_call& c) {
  auto& db = c.s.db;
  const auto acc = db.find_account(c.args[0]);
  if (!acc) return report(c.s, admin_result::no_account);
  for (const auto& r : db.support_records(acc->uid))
    c.s.out << r.id << '\t' << static_cast<int>(r.mode) << '\t' << escape_for_terminal(r.member) << '\t'
            << escape_for_terminal(r.value) << '\t' << (r.delivered ? "delivered" : "waiting") << '\n';
  // Global records follow the account's own. They start with "global" in place of a number and
  // have no delivery column.
  for (const auto& r : db.global_support())
    c.s.out << "global\t" << static_cast<int>(r.mode) << '\t' << escape_for_terminal(r.member) << '\t'
            << escape_for_terminal(r.value) << '\n';
  return 0;
}

// "news N" or "announcement N" for a record added (number not 0), then the problems or "done".
int added(const admin_session& s, std::string_view what, int64_t number, const std::vector<std::string>& problems) {
  if (number) s.out << what << ' ' << number << "\n";
  return problems_or_done(s, problems);
}

// The text stands at `text_at`, the link (when given) after it.
int news_add(const admin_call& c, std::string_view username, size_t text_at) {
  std::vector<std::string> problems;
  // "news personal NAME TEXT LINK" has three words and `text_at` 1, so 3 > 2 and the link is word
  // 2. Without that word the link is empty.
  const auto link = c.args.size() > text_at + 1 ? std::string_view(c.args[text_at + 1]) : std::string_view();
  const auto id = admin_news_add(c.s.db, username, c.args[text_at], link, problems);
  return added(c.s, "news", id, problems);
}

int news_list(const admin_call& c) {
  for (const auto& r : c.s.db.news())
    c.s.out << r.id << '\t' << (r.personal ? "personal" : "general") << '\t' << r.target_uid << '\t'
            << escape_for_terminal(r.text) << '\t' << escape_for_terminal(r.link) << '\n';
  return 0;
}

int announce_add(const admin_call& c) {
  std::vector<std::string> problems;
  // The words "nolink" and "no" are passed on as typed; nothing is translated here.
  const auto number = admin_announce(c.s.db, c.s.cfg, c.args[0], c.args[1], c.args[2], problems);
  return added(c.s, "announcement", number, problems);
}

int announce_list(const admin_call& c) {
  for (const auto& r : c.s.db.announcements())
    c.s.out << r.number << '\t' << escape_for_terminal(r.text) << '\t' << escape_for_terminal(r.link) << '\t'
            << escape_for_terminal(r.package_id) << '\n';
  return 0;
}

// The member pointer lets news and announcements share this code. A false result from the storage
// is reported as "unchanged", which still exits with 0.
int remove_numbered(const admin_call& c, bool (storage::*remove)(int64_t)) {
  const auto number = number_arg(c.args[0]);
  if (!number) return report(c.s, admin_result::bad_value);
  return done_or_unchanged(c.s, (c.s.db.*remove)(*number));
}

int reports(const admin_call& c) {
  const auto rows = row_count(c, 20);
  if (!rows) return report(c.s, admin_result::bad_value);
  for (const auto& r : c.s.db.error_reports(*rows)) {
    c.s.out << r.count << "×  first " << r.first_at << "  last " << r.last_at << "  " << escape_for_terminal(r.type)
            << "  " << escape_for_terminal(r.app_version) << "  " << escape_for_terminal(r.device_model) << "  "
            << escape_for_terminal(r.os_version) << "  " << escape_for_terminal(r.device_time) << "\n";
    // With its line ends escaped, a stack trace stays on one line, so a report takes exactly
    // three.
    c.s.out << "  " << escape_for_terminal(r.log_string) << "\n  " << escape_for_terminal(r.stack_trace) << "\n";
  }
  return 0;
}

int package_list(const admin_call& c) {
  const auto& dir = c.s.cfg.package_dir;
  if (dir.empty()) {
    c.s.err << "no package_dir is configured\n";
    return 1;
  }
  // If the folder cannot be opened, the iterator equals the end and the loop does not run; the
  // error is reported after it.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const auto name = e.path().filename().string();
    // The size is asked for served entries alone, since a directory has no file size to give.
    const bool served = is_package_file_name(name) && e.is_regular_file();
    c.s.out << escape_for_terminal(name) << '\t' << (served ? std::to_string(e.file_size()) : "-") << '\t'
            << (served ? "served" : "not served (the name is not main.CODE.PACKAGE.obb, or not a file)") << '\n';
  }
  if (ec) {
    c.s.err << "cannot read " << dir << "\n";
    return 1;
  }
  return 0;
}

// A name of two words must have a single space between them, because name_words splits it there.
struct admin_command {
  std::string_view name;  // one word, or two
  size_t min_args, max_args;  // words after the name
  // The command's line in the usage text; empty where the line of the one before covers it.
  std::string_view help;
  // A plain function pointer, so the lambdas in the table cannot capture and get all they need
  // through the call.
  int (*run)(const admin_call&);
  // "--force" is taken out of the line wherever it stands after the first word, before the
  // rest of the name is matched. Every command of support, news, announce, reports and package
  // has always allowed it, though only support add and global act on it.
  bool takes_force = false;
};

// The first entry whose name matches is taken, so a one-word name placed before a two-word one
// with the same first word would hide it. The runners index their arguments without a test up to
// min_args, so lowering that count means changing the runner too.
constexpr admin_command commands[] = {
    {"user show", 1, 1,
     "user show NAME                 the account's profile record, ban state and support records", user_show},
    {"user ban", 1, 1, "user ban NAME | user unban NAME",
     [](const admin_call& c) { return report(c.s, admin_ban(c.s.db, c.args[0])); }},
    {"user unban", 1, 1, "", [](const admin_call& c) { return report(c.s, admin_unban(c.s.db, c.args[0])); }},
    {"user rename", 2, 2, "user rename NAME DISPLAYNAME",
     [](const admin_call& c) { return report(c.s, admin_rename(c.s.db, c.args[0], c.args[1], c.s.cfg.lim)); }},
    {"user set", 3, 3, "user set NAME MEMBER VALUE     MEMBER: money, sejil, …, displayname, alltoken or lvlN",
     [](const admin_call& c) {
       return report(c.s, admin_set(c.s.db, c.args[0], c.args[1], c.args[2], c.s.cfg.lim));
     }},
    {"publish", 2, 2, "publish missiles|enemies|levels|missions|rewards FILE   after the content or mission check",
     publish},
    {"board", 0, 1, "board [N]                      the first N rows of the leaderboard (default 10)", board},
    {"support add", 4, 4, "support add NAME KEY int|float|string VALUE [--force]   delivered to the account once",
     [](const admin_call& c) { return support_add(c, c.args[0], 2); }, true},
    {"support global", 3, 3, "support global KEY int|float|string VALUE [--force]     served to every device every time",
     [](const admin_call& c) { return support_add(c, std::nullopt, 1); }, true},
    {"support unset", 1, 1, "support unset KEY              remove a global record",
     [](const admin_call& c) { return done_or_unchanged(c.s, c.s.db.remove_global_support(c.args[0])); }, true},
    {"support list", 1, 1, "support list NAME              the account's records, delivered or not", support_list,
     true},
    {"news add", 1, 2, "news add TEXT [LINK]           a general news record",
     [](const admin_call& c) { return news_add(c, "", 0); }, true},
    {"news personal", 2, 3, "news personal NAME TEXT [LINK] a record for one account",
     [](const admin_call& c) { return news_add(c, c.args[0], 1); }, true},
    {"news remove", 1, 1, "news remove N | news list",
     [](const admin_call& c) { return remove_numbered(c, &storage::remove_news); }, true},
    {"news list", 0, 0, "", news_list, true},
    {"announce add", 3, 3,
     "announce add TEXT LINK|nolink PACKAGE-ID|no   an announcement (of another application, or of none)",
     announce_add, true},
    {"announce remove", 1, 1, "announce remove N | announce list",
     [](const admin_call& c) { return remove_numbered(c, &storage::remove_announcement); }, true},
    {"announce list", 0, 0, "", announce_list, true},
    {"reports", 0, 1, "reports [N]                    the N most recently seen error reports (default 20)", reports,
     true},
    {"package list", 0, 0, "package list                   the data package files and what chk_file.php answers",
     package_list, true},
};

// Without a space find gives npos, and substr then returns the whole name.
std::string_view first_word(std::string_view name) { return name.substr(0, name.find(' ')); }

// How many of the words the command's name takes up, or nothing when they do not start with it.
std::optional<size_t> name_words(std::string_view name, const std::vector<std::string>& words) {
  const auto first = first_word(name);
  if (words.empty() || words[0] != first) return std::nullopt;
  // A one-word name matches whatever follows it: "board 5" takes up one word and leaves "5" as an
  // argument.
  if (first.size() == name.size()) return 1;
  // For "support add" the first word has 7 characters, so the second starts at position 8.
  if (words.size() < 2 || words[1] != name.substr(first.size() + 1)) return std::nullopt;
  return 2;
}

}  // namespace

int run_admin_command(const admin_session& s, std::vector<std::string> words, std::string_view usage) {
  bool force = false;
  // "--force" is taken out just for first words under which some command takes it. In "user set
  // NAME displayname --force" it stays and becomes the value. The first word itself is never
  // removed, since it has just matched a command's name.
  if (!words.empty() && std::ranges::any_of(commands, [&](const admin_command& c) {
        return c.takes_force && first_word(c.name) == words[0];
      }))
    std::erase_if(words, [&](const std::string& w) { return w == "--force" ? (force = true) : false; });
  std::optional<size_t> named;
  const auto command = std::ranges::find_if(commands, [&](const admin_command& c) {
    // The search stops at the first match, so `named` still holds the word count of the command
    // that was found.
    return (named = name_words(c.name, words)).has_value();
  });
  if (command != std::end(commands)) {
    const std::vector<std::string> args(words.begin() + static_cast<std::ptrdiff_t>(*named), words.end());
    // A known command with the wrong number of arguments falls through to the usage text and code
    // 2, just like an unknown one.
    if (args.size() >= command->min_args && args.size() <= command->max_args)
      return command->run({s, args, force});
  }
  s.err << usage;
  return 2;
}

std::string admin_commands_help() {
  std::string text = "commands:\n";
  for (const auto& c : commands)
    if (!c.help.empty()) text += "  " + std::string(c.help) + "\n";
  return text + "KEY must be in the game's profile key table unless --force is given.\n";
}

}  // namespace separ::server
