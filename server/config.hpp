#pragma once
// Every setting of the server in one document. The values the game shares with the server
// (base address, keys, package name) come from content/settings.json, read by both; a
// deployment's --config document may override any of them.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "server/protocol/profile.hpp"

namespace separ::server {

struct limits {
  size_t username_chars = 120;  // longer names are cut, the same way on every request
  size_t displayname_chars = 40;
  size_t phone_chars = 120;
  size_t query_bytes = 32768;  // a longer request target is refused
  protocol::profile_limits profile;
};

struct server_config {
  // Shared with the game.
  std::string base_address = "http://127.0.0.1:8480/";
  std::string site_address;
  std::string client_key;   // "sckey"
  std::string service_key;  // "keyc"
  std::string log_api_key;  // error reports
  std::string missions_api_key;
  std::string package_name;

  // The server's own.
  std::string listen = "127.0.0.1:8480";
  std::string database;  // a file path for SQLite, or postgresql://… ; empty: the user's data folder
  std::filesystem::path content_dir;
  std::filesystem::path package_dir;  // data package files served under "dl/"; empty: none
  std::string tls_cert, tls_key;
  std::string newest_version = "1";
  size_t leaderboard_size = 10;
  size_t threads = 32;  // each kept-alive connection holds one while it is open
  size_t keep_alive_max = 1000;
  limits lim;

  // The path every script hangs under, taken from the base address ("/" or "/game/").
  std::string script_prefix() const;
};

// Reads content/settings.json's "server" object from the content folder, then the --config
// document (when given) on top of it. Nothing, and the problem, when a file does not parse or
// a member has the wrong type.
std::optional<server_config> load_config(const std::filesystem::path& content_dir,
                                         const std::optional<std::filesystem::path>& config_file,
                                         std::string& problem);

// $XDG_DATA_HOME/separ-server/separ.db, or ~/.local/share/separ-server/separ.db.
std::filesystem::path default_database_path();

// The content folder when none is named: $SEPAR_CONTENT_DIR, then beside the program
// (../share/separ/content), then the source tree it was built from.
std::filesystem::path default_content_dir(const char* argv0);

struct listen_address {
  std::string host;
  int port = 0;
};
std::optional<listen_address> parse_listen(const std::string& text);
bool is_loopback_host(const std::string& host);

}  // namespace separ::server
