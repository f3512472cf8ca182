#include "server/admin.hpp"

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "game/data/content.hpp"
#include "game/data/profile_keys.hpp"
#include "server/files.hpp"
#include "server/missions.hpp"
#include "server/names.hpp"
#include "server/news.hpp"

namespace separ::server {
namespace {

bool write_file(const std::filesystem::path& p, std::string_view body) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(body.data(), static_cast<std::streamsize>(body.size()));
  return static_cast<bool>(out);
}

constexpr size_t catalogue_count = 5;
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
  const auto doc = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
  if (!doc.is_object()) {
    problem = (content_dir / "server" / "manifest.json").string() + ": missing or not a JSON object";
    return std::nullopt;
  }
  manifest m;
  if (const auto it = doc.find("levels_version"); it != doc.end() && it->is_number_integer())
    m.levels_version = it->get<int64_t>();
  for (size_t i = 0; i < catalogue_count; ++i)
    if (const auto it = doc.find(std::string(names[i])); it != doc.end() && it->is_string())
      m.files[i] = it->get<std::string>();
  return m;
}

// Keeps a temporary folder for exactly as long as the check needs it.
struct temp_dir {
  std::filesystem::path path;
  temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "separ-publish-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~temp_dir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

std::vector<std::string> check_mission_document(const std::filesystem::path& content_dir, std::string_view which,
                                                std::string_view body) {
  std::string problem;
  const auto ctx = read_mission_context(content_dir, problem);
  if (!ctx) return {problem};
  return which == catalogue_missions ? check_missions(body, *ctx) : check_rewards(body, *ctx);
}

}  // namespace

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

admin_result admin_unban(storage& db, std::string_view username) {
  bool changed = false;
  const auto a = db.update_account(username, [&](account& acc, change_effects& fx) {
    if (acc.ban != ban_state::banned) return false;
    acc.ban = ban_state::lifted;
    fx.support.emplace_back("ban", "0");
    changed = true;
    return true;
  });
  if (!a) return admin_result::no_account;
  return changed ? admin_result::done : admin_result::unchanged;
}

admin_result admin_rename(storage& db, std::string_view username, std::string_view displayname,
                          const limits& lim) {
  const auto name = normalise_displayname(displayname, lim.displayname_chars);
  if (name.empty()) return admin_result::bad_value;
  const auto a = db.update_account(username, [&](account& acc, change_effects&) {
    acc.displayname = name;
    return true;
  });
  return a ? admin_result::done : admin_result::no_account;
}

admin_result admin_set(storage& db, std::string_view username, std::string_view member,
                       std::string_view value, const limits& lim) {
  if (member == "displayname") return admin_rename(db, username, value, lim);
  const auto index = protocol::profile_int_index(member);
  const auto number = protocol::parse_int32(value);
  std::optional<int32_t> level;
  if (member.substr(0, 3) == "lvl") {
    level = protocol::parse_int32(member.substr(3));
    if (!level || *level < 0 || *level > lim.profile.max_level || !number || *number < 0 || *number > 3)
      return admin_result::bad_value;
  } else if (member == "alltoken") {
    if (value.size() > lim.profile.max_token_bytes) return admin_result::bad_value;
  } else if (!index || !number) {
    return admin_result::bad_value;
  }
  const auto a = db.update_account(username, [&](account& acc, change_effects&) {
    auto& p = acc.profile;
    if (level) {
      p.stars[*level] = *number;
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
  for (const auto& sub : {std::filesystem::path(), std::filesystem::path("server")}) {
    for (const auto& entry : std::filesystem::directory_iterator(content_dir / sub, ec)) {
      if (entry.is_regular_file() && entry.path().extension() == ".json")
        std::filesystem::copy_file(entry.path(), tmp.path / sub / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
  }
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

bool seed_from_content(storage& db, const std::filesystem::path& content_dir, std::string& problem) {
  const auto m = read_manifest(content_dir, problem);
  if (!m) return false;
  std::vector<std::pair<std::string, std::string>> docs;
  for (size_t i = 0; i < catalogue_count; ++i) {
    const auto path = content_dir / "server" / m->files[i];
    auto text = read_whole_file(path);
    if (!text) {
      problem = path.string() + ": cannot be read";
      return false;
    }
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

bool known_base_or_suffix(std::string_view key, const std::vector<std::string>& bases) {
  namespace k = game::keys;
  static constexpr std::string_view suffixes[] = {
      k::suffix_fa_name, k::suffix_eng_name, k::suffix_count, k::suffix_mustbuy, k::suffix_first_count,
      k::suffix_diamond_need, k::suffix_money_need, k::suffix_give_count, k::suffix_power_need, k::suffix_speed,
      k::suffix_damage, k::suffix_extera_damage, k::suffix_radius, k::suffix_score, k::suffix_maxhealth,
      k::suffix_item_used_in_match, k::suffix_explode_in_match};
  for (const auto& b : bases)
    if (key.substr(0, b.size()) == b)
      for (const auto suf : suffixes)
        if (key.substr(b.size()) == suf) return true;
  return false;
}

}  // namespace

bool is_profile_key(std::string_view key, const std::filesystem::path& content_dir) {
  namespace k = game::keys;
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
  if (key.size() > 10 && key.substr(0, 3) == "lvl" && key.substr(key.size() - 7) == "diamond") {
    const auto n = protocol::parse_int32(key.substr(3, key.size() - 10));
    if (n && *n >= 0 && k::level_stars(*n) == key) return true;
  }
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

std::vector<std::string> check_support_value(const std::filesystem::path& content_dir, support_mode mode,
                                             std::string_view key, std::string_view value, bool force) {
  std::vector<std::string> out;
  if (key.empty()) out.push_back("the key is empty");
  else if (!force && !is_profile_key(key, content_dir))
    out.push_back("\"" + std::string(key) + "\" is not a key of the game's profile key table (--force writes it anyway)");
  if (mode == support_mode::int_value && !protocol::parse_int32(value)) out.push_back("not a 32-bit integer");
  if (mode == support_mode::float_value) {
    char* end = nullptr;
    const std::string v(value);
    const float f = std::strtof(v.c_str(), &end);
    if (v.empty() || *end != '\0' || !std::isfinite(f)) out.push_back("not a finite number");
  }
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
  auto problems = check_support_value(content_dir, mode, key, value, force);
  if (!problems.empty()) return problems;
  const auto a = db.find_account(username);
  if (!a) return {"no such account"};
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
  const announcement a{0, std::string(text), std::string(link), std::string(package_id)};
  problems = check_announcement(a, cfg.package_name);
  return problems.empty() ? db.add_announcement(a) : 0;
}

std::string escape_for_terminal(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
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

}  // namespace separ::server
