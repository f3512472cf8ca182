#include "server/missions.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "server/files.hpp"

namespace separ::server {
namespace {

using nlohmann::json;

std::optional<json> read_doc(const std::filesystem::path& p, std::string& problem) {
  const auto text = read_whole_file(p);
  auto doc = text ? json::parse(*text, nullptr, false) : json();
  if (!doc.is_object()) {
    problem = p.string() + ": missing or not a JSON object";
    return std::nullopt;
  }
  return doc;
}

enum class kind { string, integer, boolean };

// A member the game maps by name: absent is fine, the wrong type ends the game's request.
void member(const json& rec, const char* name, kind k, const std::string& where, std::vector<std::string>& out) {
  const auto it = rec.find(name);
  if (it == rec.end()) return;
  const bool ok = k == kind::string ? it->is_string() : k == kind::integer ? it->is_number_integer() : it->is_boolean();
  if (!ok || (k == kind::integer && (it->get<int64_t>() < INT32_MIN || it->get<int64_t>() > INT32_MAX)))
    out.push_back(where + " " + name + ": must be " +
                  (k == kind::string ? "a string" : k == kind::integer ? "a 32-bit integer" : "true or false"));
}

std::optional<int64_t> integer(const json& rec, const char* name) {
  const auto it = rec.find(name);
  if (it == rec.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int64_t>();
}

std::string text(const json& rec, const char* name) {
  const auto it = rec.find(name);
  return it != rec.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// The list under `top`, or nothing with the problem.
const json* list_of(const json& doc, const char* top, std::vector<std::string>& out) {
  if (!doc.is_object() || !doc.contains(top) || !(*doc.find(top)).is_array()) {
    out.push_back(std::string("the document must be an object with a \"") + top + "\" array");
    return nullptr;
  }
  return &*doc.find(top);
}

}  // namespace

std::optional<mission_context> read_mission_context(const std::filesystem::path& content_dir, std::string& problem) {
  const auto missiles = read_doc(content_dir / "missiles.json", problem);
  if (!missiles) return std::nullopt;
  const auto enemies = read_doc(content_dir / "enemies.json", problem);
  if (!enemies) return std::nullopt;
  mission_context c;
  if (const auto it = missiles->find("missiles"); it != missiles->end() && it->is_array())
    for (const auto& m : *it)
      if (m.is_object() && m.contains("uniq_key") && m["uniq_key"].is_string())
        c.missile_ids.push_back(m["uniq_key"].get<std::string>());
  if (const auto it = enemies->find("enemies"); it != enemies->end() && it->is_array())
    for (const auto& e : *it)
      if (e.is_object() && e.contains("key") && e["key"].is_string()) c.enemy_keys.push_back(e["key"].get<std::string>());
  if (c.missile_ids.empty() || c.enemy_keys.empty()) {
    problem = (content_dir / "missiles.json").string() + " or enemies.json names no missile or no enemy";
    return std::nullopt;
  }
  return c;
}

std::vector<std::string> check_missions(std::string_view body, const mission_context& c) {
  std::vector<std::string> out;
  const auto doc = json::parse(body, nullptr, false);
  const auto* list = list_of(doc, "missions", out);
  if (!list) return out;
  if (list->size() < 3) out.push_back("at least three missions are needed (the game draws three different ones)");
  for (size_t i = 0; i < list->size(); ++i) {
    const auto& m = (*list)[i];
    const std::string where = "missions[" + std::to_string(i) + "]";
    if (!m.is_object()) {
      out.push_back(where + ": not an object");
      continue;
    }
    for (const char* s : {"name", "description", "target_key"}) member(m, s, kind::string, where, out);
    for (const char* n : {"uniq_number", "missionType", "currentValue", "targetValue", "point_need"})
      member(m, n, kind::integer, where, out);
    member(m, "isCompleted", kind::boolean, where, out);
    const auto number = integer(m, "uniq_number");
    if (!number || *number != static_cast<int64_t>(i))
      out.push_back(where + " uniq_number: must be " + std::to_string(i) + ", its position (days are restored by it)");
    const auto type = integer(m, "missionType");
    if (!type || *type < 0 || *type >= mission_type_count) {
      out.push_back(where + " missionType: must be 0 to 6");
      continue;
    }
    const auto key = text(m, "target_key");
    if (*type == mission_type_enemy && !contains(c.enemy_keys, key))
      out.push_back(where + " target_key: \"" + key + "\" is not an enemy key of enemies.json");
    if (*type == mission_type_missile && !contains(c.missile_ids, key))
      out.push_back(where + " target_key: \"" + key + "\" is not a missile id of missiles.json");
  }
  return out;
}

std::vector<std::string> check_rewards(std::string_view body, const mission_context& c) {
  std::vector<std::string> out;
  const auto doc = json::parse(body, nullptr, false);
  const auto* list = list_of(doc, "rewards", out);
  if (!list) return out;
  if (list->empty()) out.push_back("at least one reward is needed");
  for (size_t i = 0; i < list->size(); ++i) {
    const auto& r = (*list)[i];
    const std::string where = "rewards[" + std::to_string(i) + "]";
    if (!r.is_object()) {
      out.push_back(where + ": not an object");
      continue;
    }
    for (const char* s : {"name", "displayname", "key_item"}) member(r, s, kind::string, where, out);
    for (const char* n : {"nm_item", "nm_count"}) member(r, n, kind::integer, where, out);
    const auto key = text(r, "key_item");
    const auto it = std::find(c.missile_ids.begin(), c.missile_ids.end(), key);
    if (it == c.missile_ids.end()) {
      out.push_back(where + " key_item: \"" + key + "\" is not a missile id of missiles.json");
    } else {
      const auto pos = static_cast<int64_t>(it - c.missile_ids.begin());
      const auto nm = integer(r, "nm_item");
      if (!nm || *nm != pos)
        out.push_back(where + " nm_item: must be " + std::to_string(pos) + ", the position of " + key +
                      " in the missile list");
    }
    const auto count = integer(r, "nm_count");
    if (!count || *count < 1 || *count > INT32_MAX) out.push_back(where + " nm_count: must be at least 1");
  }
  return out;
}

}  // namespace separ::server
