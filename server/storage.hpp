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

#include "protocol/profile.hpp"
#include "server/mail_limits.hpp"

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

// How the device writes a support value: a checked integer, a checked float, a plain string.
enum class support_mode : int32_t { int_value = 0, float_value = 1, string_value = 2 };

struct support_record {
  int64_t id = 0;
  int64_t uid = 0;  // 0 for a global setting record
  std::string member;
  std::string value;
  support_mode mode = support_mode::int_value;
  bool delivered = false;
};

// One error of the game's error reporter: the same type, message and stack trace from any
// device are one report with a count.
struct error_report {
  std::string log_string, stack_trace, type, device_model, os_version, app_version, device_time;
  int64_t count = 1;
  int64_t first_at = 0, last_at = 0;  // seconds since the epoch, the server's clock
};

struct news_record {
  int64_t id = 0;  // also the news number the device remembers as read
  bool personal = false;
  int64_t target_uid = 0;  // personal only
  std::string text;
  std::string link;  // empty: none
};

struct announcement {
  int64_t number = 0;
  std::string text;
  std::string link;        // "nolink" or an http(s) address
  std::string package_id;  // the application announced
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
  // Every record of the account, delivered or not (operators).
  virtual std::vector<support_record> support_records(int64_t uid) = 0;
  virtual int64_t add_support_record(int64_t uid, support_mode mode, std::string_view member,
                                     std::string_view value) = 0;
  // The account's records not delivered yet, marked delivered in the same transaction.
  virtual std::vector<support_record> take_support_records(int64_t uid) = 0;
  // Global setting records, served to every device every time.
  virtual void set_global_support(support_mode mode, std::string_view member, std::string_view value) = 0;
  virtual bool remove_global_support(std::string_view member) = 0;
  virtual std::vector<support_record> global_support() = 0;

  // A report already kept (same type, message and stack trace) counts one more, with the
  // device fields of the newest. `now` in seconds since the epoch.
  virtual void add_error_report(const error_report& r, int64_t now) = 0;
  void add_error_report(const error_report& r);
  // The most recently seen first.
  virtual std::vector<error_report> error_reports(size_t limit) = 0;

  // Counts a code mail to the address from the ip and returns true, or returns false and
  // counts nothing when a limit says no; checked and counted in one transaction, so several
  // server processes share the limits.
  virtual bool reserve_mail(std::string_view address, std::string_view ip, int64_t now, const mail_limits& l) = 0;

  virtual int64_t add_news(const news_record& n) = 0;
  virtual bool remove_news(int64_t id) = 0;
  // General records first, then personal ones, each by number.
  virtual std::vector<news_record> news() = 0;
  // Numbered one above the highest so far.
  virtual int64_t add_announcement(const announcement& a) = 0;
  virtual bool remove_announcement(int64_t number) = 0;
  virtual std::vector<announcement> announcements() = 0;  // highest number first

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
inline constexpr std::string_view catalogue_missions = "missions";
inline constexpr std::string_view catalogue_rewards = "rewards";

// A SQLite file (created with its folder when absent) or a postgresql:// address; migrations
// run before it returns. Nothing, with the problem, when it cannot be opened.
std::unique_ptr<storage> open_storage(const std::string& where, std::string& problem);

}  // namespace separ::server
