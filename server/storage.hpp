#pragma once
// Accounts, profiles, catalogues and support records, behind one interface with a SQLite and a
// PostgreSQL implementation. Faults of the database are thrown as storage_error; the request
// layer turns them into a server fault reply.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/protocol/profile.hpp"

namespace separ::server {

struct storage_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// none: playing. banned: by a device's own report or by an operator. lifted: an operator
// unbanned a reported ban; the device keeps reporting "ban=1" until a support record reaches
// it, and those stale reports must not ban the account again.
enum class ban_state : int32_t { none = 0, banned = 1, lifted = 2 };

struct account {
  int64_t uid = 0;
  std::string username;
  std::string displayname;
  std::string uidsys;  // the device id last seen
  std::string phone;   // device model and memory as the device reports them
  protocol::profile_values profile;  // profile.ban is not kept: `ban` is the server's word
  ban_state ban = ban_state::none;
};

struct board_entry {
  int64_t uid = 0;
  int32_t diamonds = 0;
  int32_t money = 0;
  std::string displayname;
};

struct support_record {
  int64_t id = 0;
  int64_t uid = 0;
  std::string member;
  std::string value;
};

// One report of the game's error reporter, as posted.
struct error_report {
  std::string log_string, stack_trace, type, device_model, os_version, app_version, device_time;
};

// What an account change asks to be written besides the account itself, in the same
// transaction.
struct change_effects {
  std::vector<std::pair<std::string, std::string>> support;  // member, value
};

enum class create_result { created, exists };

// Accounts changed by any process sharing the database, so that each process can keep its
// leaderboard in step. Only PostgreSQL has one.
class change_feed {
 public:
  virtual ~change_feed() = default;
  // Waits up to timeout_ms; the ids of accounts whose change was committed meanwhile (possibly
  // none). Nothing when the feed's connection is lost: changes may have been missed.
  virtual std::optional<std::vector<int64_t>> wait(int timeout_ms) = 0;
};
enum class link_result { done, no_account, name_taken };

class storage {
 public:
  virtual ~storage() = default;

  virtual std::optional<account> find_account(std::string_view username) = 0;
  // Sets a.uid when created; an existing name is left exactly as it was.
  virtual create_result create_account(account& a) = 0;
  // Loads the account under a write lock, lets `change` edit it and writes it back when
  // `change` returns true, all in one transaction. The account as stored afterwards, or nothing
  // when there is no such account.
  using change_fn = std::function<bool(account&, change_effects&)>;
  virtual std::optional<account> update_account(std::string_view username, const change_fn& change) = 0;
  // Gives the account `from` the user name `to`.
  virtual link_result rename_account(std::string_view from, std::string_view to) = 0;

  virtual std::optional<account> find_account_by_uid(int64_t uid) = 0;
  // Nothing where the database cannot tell other processes' changes.
  virtual std::unique_ptr<change_feed> open_change_feed() { return nullptr; }

  // Every account that belongs on the leaderboard (not banned).
  virtual std::vector<board_entry> board_entries() = 0;
  virtual std::vector<support_record> support_records(int64_t uid) = 0;

  virtual void add_error_report(const error_report& r) = 0;
  // The newest first.
  virtual std::vector<error_report> error_reports(size_t limit) = 0;

  virtual std::optional<std::string> catalogue(std::string_view name) = 0;
  virtual int64_t levels_version() = 0;
  // Stores the document; a changed level document raises the level version by one. The
  // version afterwards.
  virtual int64_t publish(std::string_view name, std::string_view body) = 0;
  // First start: the default documents and their version, only where nothing is stored yet.
  virtual void seed(const std::vector<std::pair<std::string, std::string>>& documents,
                    int64_t levels_version) = 0;
};

// The catalogue names the game asks for.
inline constexpr std::string_view catalogue_missiles = "missiles";
inline constexpr std::string_view catalogue_enemies = "enemies";
inline constexpr std::string_view catalogue_levels = "levels";

// A SQLite file (created with its folder when absent) or a postgresql:// address; migrations
// run before it returns. Nothing, with the problem, when it cannot be opened.
std::unique_ptr<storage> open_storage(const std::string& where, std::string& problem);

}  // namespace separ::server
