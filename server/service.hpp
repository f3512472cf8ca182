#pragma once
// The game's scripts as plain functions from a raw query to a reply, with no HTTP in sight, so
// tests and the HTTP front call the same code.
//
// Every outcome the game has a word for goes out as that word with status 200 and nothing
// around it. Outcomes it has no word for use a status (403 key, 400 malformed or unknown
// operation, 404 unknown account where the game has no word, 409 name taken, 500 fault):
// the upload flows take any 200 text as success, so an unlisted text must never go out as 200.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <string>
#include <string_view>

#include "server/config.hpp"
#include "server/mailer.hpp"
#include "server/rank_index.hpp"
#include "server/storage.hpp"

namespace separ::server {

namespace words {
inline constexpr std::string_view found = "found";
inline constexpr std::string_view not_found = "not_found";
inline constexpr std::string_view notfound = "notfound";
inline constexpr std::string_view banned = "banned";
inline constexpr std::string_view user_created = "user_created";
inline constexpr std::string_view error = "error";
inline constexpr std::string_view updated = "updated";
inline constexpr std::string_view update = "update";
inline constexpr std::string_view cant = "cant";
inline constexpr std::string_view no = "no";
inline constexpr std::string_view select_file = "select file";
inline constexpr std::string_view successfully = "successfully";
inline constexpr std::string_view no_save = "no_save";
}  // namespace words

struct reply {
  int status = 200;
  std::string body;
  std::string content_type = "text/plain; charset=utf-8";
};

enum class upload_outcome { stored, banned };

// The merge every profile upload goes through (also the first profile of "crtuser"): stars per
// level and the highest level only ever rise, so an older device cannot lower them; the other
// members are last writer wins; the star total is recomputed from the stars. A reported ban
// bans the account and stores nothing else, unless an operator lifted the ban since; a banned
// account takes nothing.
upload_outcome apply_upload(account& a, const protocol::profile_values& upload);

// The profile record of "getdatapl".
std::string profile_record_json(const account& a);

class game_service {
 public:
  // The mail goes through cfg.mail's transport.
  game_service(const server_config& cfg, storage& db, rank_index& board);
  // Tests hand in their own mail transport (nothing: no way to send).
  game_service(const server_config& cfg, storage& db, rank_index& board, std::unique_ptr<mail_transport> mail);
  ~game_service();

  // script: the path below the script prefix ("korvan.php"); raw_query: the text after "?",
  // still encoded; peer: the client's address, for the code mailer's limits.
  reply handle(std::string_view script, std::string_view raw_query, std::string_view peer = {});
  // A POST of form fields, URL-encoded or multipart: only the error reports arrive that way.
  reply handle_post(std::string_view script, std::string_view body);
  reply handle_post(std::string_view script, std::string_view content_type, std::string_view body);

  // Seconds since the epoch; tests move it.
  void set_clock(std::function<int64_t()> clock) { clock_ = std::move(clock); }

  // Reads the leaderboard from the database (start-up).
  void rebuild_board();
  // Puts the account where its stored state says it belongs.
  void sync_board(const account& a);
  // The same from the database, for an account another process changed.
  void refresh_board(int64_t uid);

  const server_config& config() const { return cfg_; }

 private:
  reply korvan(std::string_view raw_query);
  reply chk_file(std::string_view raw_query);
  reply mailer(std::string_view raw_query, std::string_view peer);
  reply news(std::string_view raw_query, bool list);
  reply mission_list(std::string_view raw_query, std::string_view catalogue);
  reply error_report_post(const protocol::form_params& q);

  const server_config& cfg_;
  storage& db_;
  rank_index& board_;
  std::unique_ptr<mail_transport> mail_;
  std::function<int64_t()> clock_;
};

// Keeps the leaderboard in step with the writes of every process sharing the database while
// it lives. Where the database has a change feed it listens on it, rebuilding the board when
// the feed (re)opens so nothing falls between; elsewhere it rebuilds once.
class board_follower {
 public:
  board_follower(game_service& service, storage& db);
  ~board_follower();
  board_follower(const board_follower&) = delete;
  board_follower& operator=(const board_follower&) = delete;

 private:
  void run(std::unique_ptr<change_feed> feed);
  game_service& service_;
  storage& db_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace separ::server
