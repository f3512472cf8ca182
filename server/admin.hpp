#pragma once
// Operator actions, shared by the admin command line and the tests. Each works on the storage
// alone, so it works the same on SQLite and PostgreSQL.
#include <filesystem>
#include <optional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "server/config.hpp"
#include "server/storage.hpp"

namespace separ::server {

enum class admin_result { done, no_account, unchanged, bad_value };

admin_result admin_ban(storage& db, std::string_view username);
// Lifts the ban and queues the support record that tells the device ("ban" = 0).
admin_result admin_unban(storage& db, std::string_view username);
admin_result admin_rename(storage& db, std::string_view username, std::string_view displayname,
                          const limits& lim);
// member: an integer member of the profile ("money", "sejil", …), "displayname", "alltoken",
// or "lvl" + N for the stars of level N (which also recomputes the star total).
admin_result admin_set(storage& db, std::string_view username, std::string_view member,
                       std::string_view value, const limits& lim);

// Checks the document together with the rest of the content folder and the documents stored
// now; stores it only when the check finds nothing. The problems found, one per line.
std::vector<std::string> admin_publish(storage& db, const std::filesystem::path& content_dir,
                                       std::string_view catalogue, const std::string& body);

// The default catalogues of content/server and their level version, stored where the
// database has none yet. False, with the problem, when the folder does not read.
bool seed_from_content(storage& db, const std::filesystem::path& content_dir, std::string& problem);

}  // namespace separ::server

namespace separ::server {

// A profile key the game's key table knows: a named key, a level's stars ("lvl" N
// "diamond"), a missile id or enemy key with one of the table's suffixes, and any of these
// with "_hash".
bool is_profile_key(std::string_view key, const std::filesystem::path& content_dir);

// Checks the value against its mode (a 32-bit integer, a finite float, UTF-8 text); unknown
// keys are refused unless forced. The problems (empty: stored).
std::vector<std::string> admin_support_add(storage& db, const std::filesystem::path& content_dir,
                                           std::string_view username, support_mode mode, std::string_view key,
                                           std::string_view value, bool force);
std::vector<std::string> admin_support_global(storage& db, const std::filesystem::path& content_dir,
                                              support_mode mode, std::string_view key, std::string_view value,
                                              bool force);
std::optional<support_mode> support_mode_named(std::string_view name);  // int, float, string

// A general record (username empty) or a personal one; link empty for none. The number the
// record got, or 0 with the problems.
int64_t admin_news_add(storage& db, std::string_view username, std::string_view text, std::string_view link,
                       std::vector<std::string>& problems);
int64_t admin_announce(storage& db, const server_config& cfg, std::string_view text, std::string_view link,
                       std::string_view package_id, std::vector<std::string>& problems);

// Report text made safe for a terminal: control characters and backslashes escaped.
std::string escape_for_terminal(std::string_view text);

// What an admin command line works on, and where it writes.
struct admin_session {
  const server_config& cfg;
  storage& db;
  std::ostream& out;
  std::ostream& err;
};

// Runs one admin command line (the words after the options). The exit status: 0 done or
// unchanged, 1 refused or failed, 2 a value the command cannot take. A line that names no
// command, or a command with the wrong number of words, writes `usage` to err and gives 2.
int run_admin_command(const admin_session& s, std::vector<std::string> words, std::string_view usage);

// "commands:", a line for each admin command, and what --force means, for the usage text.
std::string admin_commands_help();

}  // namespace separ::server
