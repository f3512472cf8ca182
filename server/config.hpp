#pragma once
// Every setting of the server in one document. The values the game shares with the server
// (base address, keys, package name) come from content/settings.json, read by both; a
// deployment's --config document may override any of them.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "protocol/profile.hpp"
#include "server/mail_limits.hpp"

namespace separ::server {

struct limits {
  size_t username_chars = 120;  // longer names are cut, the same way on every request
  size_t displayname_chars = 40;
  size_t phone_chars = 120;
  size_t query_bytes = 32768;  // a longer request target is refused
  protocol::profile_limits profile;
};

// For the downloader's own tests: a server that misbehaves the way real networks do.
struct package_test_mode {
  uint64_t drop_after_bytes = 0;  // close each download's connection after this many body bytes; 0: never
  bool ignore_ranges = false;     // answer every download with the whole file and 200
  uint64_t throttle_bytes_per_second = 0;  // 0: as fast as the socket takes it
};

// The e-mail code. Without an SMTP address the mails go to the outbox folder, one file each,
// for an operator (or a test) to read or hand to a mail system.
struct mail_settings {
  std::string smtp_url;  // smtp://host:port or smtps://host:port
  std::string smtp_user, smtp_password;
  std::string from = "separ-server@localhost";
  std::filesystem::path outbox;  // empty: beside the SQLite file, or the user's data folder
  // The mail is the server's own: nothing the request brings but the code goes into it.
  std::string subject = "کد ورود بازی سپر";
  std::string body = "کد ورود شما به بازی سپر: {code}\n\nاگر این کد را درخواست نکرده اید این نامه را نادیده بگیرید.\n";
  mail_limits limits;
  size_t address_chars = 254;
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
  package_test_mode package_test;
  mail_settings mail;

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
