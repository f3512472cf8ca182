#pragma once
// Where the game server is and what the game tells it about itself: read from the "server"
// object of content/settings.json, each value overridable from the environment. No address or
// key lives in code; a deployment changes them without a rebuild.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/net/web_system.hpp"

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
  std::string store_address_a;   // the game's page in the first store the menu offers
  std::string store_address_b;   // and in the second
  // The separ-server program the game starts when the base address is on loopback and nothing
  // answers there; empty: looked for beside the game's program.
  std::string local_server;
  // Runs with a fixed frame time take each reply this many frames after its request (see
  // engine::web_options::reply_frames): a whole number from 1 to max_reply_frames.
  int reply_frames = 6;
};
inline constexpr int max_reply_frames = 600;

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
    {"store_address_a", "SEPAR_STORE_ADDRESS_A", &online_settings::store_address_a},
    {"store_address_b", "SEPAR_STORE_ADDRESS_B", &online_settings::store_address_b},
    {"local_server", "SEPAR_LOCAL_SERVER", &online_settings::local_server},
};
// The one member that is a number, and the variable that overrides it.
inline constexpr std::string_view reply_frames_member = "reply_frames", reply_frames_env = "SEPAR_REPLY_FRAMES";

// Looks an environment variable up; nothing when it is not set.
using env_lookup = std::function<std::optional<std::string>(std::string_view name)>;
// The process environment.
std::optional<std::string> process_env(std::string_view name);

struct settings_result {
  std::optional<online_settings> settings;
  std::string error;  // why there are none
};

// Parses the settings document's text. An absent "server" object or member leaves that value
// empty (reply_frames: its default); a member that is not a string (reply_frames: a whole
// number in its range, in the document or the environment) is an error. A base address gets
// its closing "/".
settings_result parse_online_settings(std::string_view settings_json, const env_lookup& env);
// Reads `path` (content/settings.json) and parses it.
settings_result load_online_settings(const std::filesystem::path& path, const env_lookup& env = process_env);

// The web system's options for a run of the program. A run with a fixed frame time replays
// frame for frame, so its replies come the settings' reply_frames after their requests (the
// default when the settings at `path` cannot be read, with `problem` saying why); a run paced
// in real time takes each reply as it arrives.
engine::web_options run_web_options(const std::filesystem::path& path, bool fixed_frame_time,
                                    std::string& problem, const env_lookup& env = process_env);

}  // namespace game::online
