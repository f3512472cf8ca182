#pragma once
// Where the game server is and what the game tells it about itself: read from the "server"
// object of content/settings.json, each value overridable from the environment. No address or
// key lives in code; a deployment changes them without a rebuild.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace game::online {

struct online_settings {
  std::string base_address;      // ends in "/"; every script path is appended to it
  std::string site_address;      // the server's web site, fetched only as a reachability probe
  std::string probe_address;     // a widely available public page for the battle's network probe
  std::string client_key;        // "sckey" of the game script
  std::string service_key;       // "sckey" of the code mailer and the news scripts ("keyc")
  std::string missions_api_key;  // "api_key" of the mission and reward scripts
  std::string log_api_key;       // "apiKey" of the error report
  std::string game_title;        // the title the code mailer puts in its mail
  std::string package_name;      // names the data package file
  std::string device_id;         // replaces the platform's device id when set (tests, bots)
};

// One member: its name in settings.json and the environment variable that overrides it.
struct setting_source {
  std::string_view member;
  std::string_view env;
  std::string online_settings::*field;
};
inline constexpr setting_source setting_sources[] = {
    {"base_address", "SEPAR_SERVER_BASE_ADDRESS", &online_settings::base_address},
    {"site_address", "SEPAR_SERVER_SITE_ADDRESS", &online_settings::site_address},
    {"probe_address", "SEPAR_PROBE_ADDRESS", &online_settings::probe_address},
    {"client_key", "SEPAR_CLIENT_KEY", &online_settings::client_key},
    {"service_key", "SEPAR_SERVICE_KEY", &online_settings::service_key},
    {"missions_api_key", "SEPAR_MISSIONS_API_KEY", &online_settings::missions_api_key},
    {"log_api_key", "SEPAR_LOG_API_KEY", &online_settings::log_api_key},
    {"game_title", "SEPAR_GAME_TITLE", &online_settings::game_title},
    {"package_name", "SEPAR_PACKAGE_NAME", &online_settings::package_name},
    {"device_id", "SEPAR_DEVICE_ID", &online_settings::device_id},
};

// Looks an environment variable up; nothing when it is not set.
using env_lookup = std::function<std::optional<std::string>(std::string_view name)>;
// The process environment.
std::optional<std::string> process_env(std::string_view name);

struct settings_result {
  std::optional<online_settings> settings;
  std::string error;  // why there are none
};

// Parses the settings document's text. An absent "server" object or member leaves that value
// empty; a member that is not a string is an error. A base address gets its closing "/".
settings_result parse_online_settings(std::string_view settings_json, const env_lookup& env);
// Reads `path` (content/settings.json) and parses it.
settings_result load_online_settings(const std::filesystem::path& path, const env_lookup& env = process_env);

}  // namespace game::online
