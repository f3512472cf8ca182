#include "server/admin.hpp"

#include <stdlib.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "game/data/content.hpp"
#include "server/files.hpp"
#include "server/names.hpp"

namespace separ::server {
namespace {

bool write_file(const std::filesystem::path& p, std::string_view body) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(body.data(), static_cast<std::streamsize>(body.size()));
  return static_cast<bool>(out);
}

struct manifest {
  int64_t levels_version = 0;
  std::string files[3] = {"missiles.json", "enemies.json", "levels.json"};
};
constexpr std::string_view names[3] = {catalogue_missiles, catalogue_enemies, catalogue_levels};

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
  for (size_t i = 0; i < 3; ++i)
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
  size_t which = 3;
  for (size_t i = 0; i < 3; ++i)
    if (names[i] == catalogue) which = i;
  if (which == 3) return {"unknown catalogue \"" + std::string(catalogue) + "\" (missiles, enemies or levels)"};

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
  for (size_t i = 0; i < 3; ++i) {
    const auto path = content_dir / "server" / m->files[i];
    auto text = read_whole_file(path);
    if (!text) {
      problem = path.string() + ": cannot be read";
      return false;
    }
    docs.emplace_back(std::string(names[i]), std::move(*text));
  }
  db.seed(docs, m->levels_version);
  return true;
}

}  // namespace separ::server
