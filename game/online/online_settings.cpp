#include "game/online/online_settings.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace game::online {

std::optional<std::string> process_env(std::string_view name) {
  const std::string n(name);
  if (const char* v = std::getenv(n.c_str())) return std::string(v);
  return std::nullopt;
}

settings_result parse_online_settings(std::string_view settings_json, const env_lookup& env) {
  settings_result out;
  const auto doc = nlohmann::json::parse(settings_json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    out.error = "the settings are not a JSON object";
    return out;
  }
  online_settings s;
  const auto server = doc.find("server");
  if (server != doc.end() && !server->is_object()) {
    out.error = "settings member \"server\" is not an object";
    return out;
  }
  for (const auto& src : setting_sources) {
    if (server != doc.end()) {
      if (const auto it = server->find(std::string(src.member)); it != server->end()) {
        if (!it->is_string()) {
          out.error = "setting \"server." + std::string(src.member) + "\" is not a string";
          return out;
        }
        s.*src.field = it->get<std::string>();
      }
    }
    if (env)
      if (auto v = env(src.env)) s.*src.field = std::move(*v);
  }
  if (!s.base_address.empty() && s.base_address.back() != '/') s.base_address.push_back('/');
  out.settings = std::move(s);
  return out;
}

settings_result load_online_settings(const std::filesystem::path& path, const env_lookup& env) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {std::nullopt, "cannot read " + path.string()};
  std::ostringstream text;
  text << in.rdbuf();
  return parse_online_settings(text.str(), env);
}

}  // namespace game::online
