// The storage written once over sql_connection; SQLite and PostgreSQL differ only in the
// connection and in the few words the migrations and the row lock need.
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "server/sql.hpp"
#include "server/storage.hpp"

namespace separ::server {
namespace {

using protocol::profile_int_members;

// Each entry runs once, in order, inside one transaction with its version row. Never edit an
// entry that has shipped: add another. "{id}" is the dialect's self-numbering key.
constexpr std::string_view migrations[] = {
    R"(CREATE TABLE accounts (
  uid {id},
  username TEXT NOT NULL UNIQUE,
  displayname TEXT NOT NULL DEFAULT '',
  uidsys TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  diamonds INTEGER NOT NULL DEFAULT 0, money INTEGER NOT NULL DEFAULT 0,
  lastlvl INTEGER NOT NULL DEFAULT 0, oghab INTEGER NOT NULL DEFAULT 0,
  oghab3 INTEGER NOT NULL DEFAULT 0, oghab5 INTEGER NOT NULL DEFAULT 0,
  hoot INTEGER NOT NULL DEFAULT 0, fajr INTEGER NOT NULL DEFAULT 0,
  fajr_slow INTEGER NOT NULL DEFAULT 0, shahab INTEGER NOT NULL DEFAULT 0,
  shahab_mine INTEGER NOT NULL DEFAULT 0, fateh110 INTEGER NOT NULL DEFAULT 0,
  fateh313 INTEGER NOT NULL DEFAULT 0, tochka INTEGER NOT NULL DEFAULT 0,
  ghadr INTEGER NOT NULL DEFAULT 0, sejil INTEGER NOT NULL DEFAULT 0,
  sejil_fire INTEGER NOT NULL DEFAULT 0, fattah INTEGER NOT NULL DEFAULT 0,
  fattah_electro INTEGER NOT NULL DEFAULT 0, ghasem INTEGER NOT NULL DEFAULT 0,
  karar INTEGER NOT NULL DEFAULT 0, shahed INTEGER NOT NULL DEFAULT 0,
  arash INTEGER NOT NULL DEFAULT 0, f14 INTEGER NOT NULL DEFAULT 0,
  allslot INTEGER NOT NULL DEFAULT 0,
  alltoken TEXT NOT NULL DEFAULT '',
  ban_state INTEGER NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL DEFAULT 0,
  updated_at BIGINT NOT NULL DEFAULT 0
);
CREATE TABLE stars (
  uid BIGINT NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE,
  level INTEGER NOT NULL,
  stars INTEGER NOT NULL,
  PRIMARY KEY (uid, level)
);
CREATE TABLE catalogues (name TEXT PRIMARY KEY, body TEXT NOT NULL);
CREATE TABLE meta (name TEXT PRIMARY KEY, value BIGINT NOT NULL);
CREATE TABLE support (
  id {id},
  uid BIGINT NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE,
  member TEXT NOT NULL,
  value TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  delivered INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX support_uid ON support(uid);
CREATE INDEX accounts_board ON accounts(ban_state, diamonds DESC, money DESC, uid);
)",
    R"(CREATE TABLE error_reports (
  id {id},
  log_string TEXT NOT NULL,
  stack_trace TEXT NOT NULL,
  type TEXT NOT NULL,
  device_model TEXT NOT NULL,
  os_version TEXT NOT NULL,
  app_version TEXT NOT NULL,
  device_time TEXT NOT NULL,
  received_at BIGINT NOT NULL
);
)",
    // Reports kept before this are not merged with new ones: their fingerprint is unique.
    R"(ALTER TABLE support ADD COLUMN vmode INTEGER NOT NULL DEFAULT 0;
CREATE TABLE support_global (
  member TEXT PRIMARY KEY,
  vmode INTEGER NOT NULL,
  value TEXT NOT NULL,
  updated_at BIGINT NOT NULL
);
ALTER TABLE error_reports ADD COLUMN fingerprint TEXT NOT NULL DEFAULT '';
ALTER TABLE error_reports ADD COLUMN count BIGINT NOT NULL DEFAULT 1;
ALTER TABLE error_reports ADD COLUMN first_at BIGINT NOT NULL DEFAULT 0;
ALTER TABLE error_reports ADD COLUMN last_at BIGINT NOT NULL DEFAULT 0;
UPDATE error_reports SET fingerprint = 'legacy-' || id, first_at = received_at, last_at = received_at;
CREATE UNIQUE INDEX error_reports_fingerprint ON error_reports(fingerprint);
CREATE INDEX error_reports_last ON error_reports(last_at);
CREATE TABLE mail_sends (
  id {id},
  address TEXT NOT NULL,
  ip TEXT NOT NULL,
  sent_at BIGINT NOT NULL
);
CREATE INDEX mail_sends_address ON mail_sends(address, sent_at);
CREATE INDEX mail_sends_ip ON mail_sends(ip, sent_at);
CREATE TABLE news (
  id {id},
  personal INTEGER NOT NULL,
  target_uid BIGINT NOT NULL,
  text TEXT NOT NULL,
  linkpath TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE TABLE announcements (
  number BIGINT PRIMARY KEY,
  text TEXT NOT NULL,
  linkpath TEXT NOT NULL,
  package_id TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
)",
};

// The search resumes after the inserted text, so a replacement that itself contains `from` is not
// expanded again. `from` must not be empty: an empty pattern matches at each position and the loop
// would not end.
std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
    s.replace(pos, from.size(), to);
  return s;
}

// Whole seconds of the system clock, which can jump when the clock is set. add_error_report() and
// reserve_mail() take their time from the caller instead.
int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// SQL NULL reads as 0. Text that is no number, or one too large for 64 bits, becomes a
// storage_error; thrown inside write_transaction() it also rolls the transaction back.
int64_t as_int(const std::optional<std::string>& v) {
  if (!v) return 0;
  try {
    return std::stoll(*v);
  } catch (const std::exception&) {
    throw storage_error("a stored number does not read: " + *v);
  }
}

// Any number other than 1 or 2 reads as int_value. Support rows older than the vmode column got
// its default of 0 and so read as integers too.
support_mode mode_of(int64_t v) {
  return v == 1 ? support_mode::float_value : v == 2 ? support_mode::string_value : support_mode::int_value;
}

// The same error from any device: type, message and stack trace, each length-prefixed so no
// two different triples run together into one text.
std::string fingerprint(const error_report& r) {
  // Type "ab" with message "c" starts "2:ab1:c", while "a" with "bc" starts "1:a2:bc"; without the
  // lengths both would start "abc". The field order and this format are part of the stored data:
  // change either and new reports no longer match the rows already kept.
  std::string all;
  for (const auto* f : {&r.type, &r.log_string, &r.stack_trace}) all.append(std::to_string(f->size())).append(":").append(*f);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // EVP_Digest returns 1 on success and sets n to the digest's length, 32 bytes for SHA-256, so
  // the fingerprint is 64 hex characters. That form cannot equal the 'legacy-' values given by the
  // migration.
  if (EVP_Digest(all.data(), all.size(), md, &n, EVP_sha256(), nullptr) != 1)
    throw storage_error("cannot take the report's digest");
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  // High four bits first, so the byte 0xa7 becomes "a7".
  for (unsigned int i = 0; i < n; ++i) out.append({hex[md[i] >> 4], hex[md[i] & 15]});
  return out;
}

// The column order is a contract: load() reads the row by position and create_account() binds its
// values in the same order. "uid, " has to stay first, because create_account() cuts exactly those
// five characters off. The text is built once, on first use.
const std::string& account_columns() {
  static const std::string cols = [] {
    std::string c = "uid, username, displayname, uidsys, phone";
    // The member names go into the SQL as they stand, so each needs a column of the same name in
    // accounts. A new member therefore needs a migration that adds its column.
    for (auto m : profile_int_members) c.append(", ").append(m);
    c += ", alltoken, ban_state";
    return c;
  }();
  return cols;
}

// One connection shared by all callers, with mu_ held for the length of an operation. The public
// methods take the lock, except open_change_feed(); the private helpers expect it to be held
// already and must not take it, since std::mutex is not recursive. For the same reason one public
// method must not call another that locks.
class sql_storage final : public storage {
 public:
  sql_storage(std::unique_ptr<sql_connection> c, std::string where) : db_(std::move(c)), where_(std::move(where)) {}

  // Brings the schema up to date before the storage is handed out. All pending entries share one
  // transaction, so a failure in a later one also undoes the earlier ones of this run.
  void migrate() {
    std::lock_guard lock(mu_);
    write_transaction([&] {
      // Taken before anything is read or created, so that of two processes starting together the
      // second waits until the first has committed. PostgreSQL releases the lock by itself when
      // the transaction ends.
      if (pg()) db_->exec("SELECT pg_advisory_xact_lock(7270001)");
      db_->exec_script("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY)");
      // MAX over an empty table is NULL; COALESCE turns that into 0, meaning no entry has run.
      const auto rows = db_->query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations", {});
      const auto have = as_int(rows.at(0).at(0));
      // AUTOINCREMENT keeps SQLite from giving a deleted row's id to a new one. That matters for
      // news, whose id the device remembers as read.
      const std::string id = pg() ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT";
      // The stored version is the number of entries applied, so it is also the index of the next
      // one. With 1 stored, entries 1 and 2 run and record versions 2 and 3. A stored version at
      // or above the size of the list runs nothing.
      for (size_t v = static_cast<size_t>(have); v < std::size(migrations); ++v) {
        db_->exec_script(replace_all(std::string(migrations[v]), "{id}", id));
        db_->exec("INSERT INTO schema_migrations (version) VALUES (?)", {static_cast<int64_t>(v + 1)});
      }
    });
  }

  // Reads without a row lock, so the copy may be out of date by the time it is used. Edits belong
  // in update_account(), which loads the account again under the lock.
  std::optional<account> find_account(std::string_view username) override {
    std::lock_guard lock(mu_);
    return load(username, false);
  }

  // Goes from uid to user name and then through load(), so that the mapping from columns to fields
  // exists in one place.
  std::optional<account> find_account_by_uid(int64_t uid) override {
    std::lock_guard lock(mu_);
    const auto rows = db_->query("SELECT username FROM accounts WHERE uid = ?", {uid});
    if (rows.empty()) return std::nullopt;
    return load(rows[0][0].value_or(""), false);
  }

  // SQLite has no feed, so callers must be ready for nullptr. The feed is opened from the address
  // kept in where_ and listens on the channel announce() notifies; it does not go through db_, so
  // mu_ is not taken.
  std::unique_ptr<change_feed> open_change_feed() override {
    if (!pg()) return nullptr;
    std::string problem;
    return open_postgresql_feed(where_, std::string(feed_channel), problem);
  }

  create_result create_account(account& a) override {
    std::lock_guard lock(mu_);
    // Stays `exists` unless the insert returns a row; the early return below relies on it.
    create_result result = create_result::exists;
    write_transaction([&] {
      // substr(5) drops "uid, " so that the database numbers the account. The four question marks
      // stand for the four text fields after it; the loop adds one for each profile integer, in
      // the order account_columns() lists them.
      std::string sql = "INSERT INTO accounts (" + account_columns().substr(5) +
                        ", created_at, updated_at) VALUES (?, ?, ?, ?";
      std::vector<sql_value> params{a.username, a.displayname, a.uidsys, a.phone};
      for (const auto v : a.profile.ints) {
        sql += ", ?";
        params.emplace_back(int64_t{v});
      }
      // The last four values are alltoken, ban_state, created_at and updated_at. With DO NOTHING a
      // taken name returns no row instead of raising an error, and that is how it is recognised.
      sql += ", ?, ?, ?, ?) ON CONFLICT (username) DO NOTHING RETURNING uid";
      params.emplace_back(a.profile.alltoken);
      params.emplace_back(int64_t{static_cast<int32_t>(a.ban)});
      const auto t = now_seconds();
      params.emplace_back(t);
      params.emplace_back(t);
      const auto rows = db_->query(sql, params);
      // Leaves the lambda, not the method: the transaction still commits, with nothing written,
      // and `a` is unchanged.
      if (rows.empty()) return;
      a.uid = as_int(rows[0][0]);
      // With an empty `before` each star entry counts as new. The rows refer to accounts(uid), so
      // the account has to be inserted first.
      write_stars(a.uid, {}, a.profile.stars);
      announce(a.uid);
      result = create_result::created;
    });
    return result;
  }

  // `change` runs with mu_ held and the write transaction open. It must not call back into this
  // storage, which would deadlock, and it should be quick, because other callers wait for it. An
  // exception from it rolls everything back and reaches the caller.
  std::optional<account> update_account(std::string_view username, const change_fn& change) override {
    std::lock_guard lock(mu_);
    std::optional<account> out;
    write_transaction([&] {
      auto a = load(username, true);
      if (!a) return;
      // The state as loaded, kept so that store() can work out which star rows differ.
      const auto before = *a;
      change_effects effects;
      // When `change` returns false nothing is written, and whatever it put into `effects` is
      // dropped.
      if (change(*a, effects)) {
        // store() picks its row by uid, so a `change` that altered the uid would otherwise write
        // over another account.
        a->uid = before.uid;
        store(before, *a);
        announce(a->uid);
        const auto t = now_seconds();
        // These rows leave vmode to its default of 0, so they are read back as int_value.
        // add_support_record() is the way to store another mode.
        for (const auto& [member, value] : effects.support)
          db_->exec("INSERT INTO support (uid, member, value, created_at) VALUES (?, ?, ?, ?)",
                    {a->uid, member, value, t});
      }
      out = std::move(a);
    });
    return out;
  }

  // The target name is looked up first, so name_taken wins even when `from` does not exist, and
  // renaming an account to its present name also gives name_taken. Stars and support records hang
  // on the uid and need no change. Nothing is announced: board entries do not carry the user name.
  link_result rename_account(std::string_view from, std::string_view to) override {
    std::lock_guard lock(mu_);
    link_result result = link_result::no_account;
    write_transaction([&] {
      if (!db_->query("SELECT uid FROM accounts WHERE username = ?", {std::string(to)}).empty()) {
        result = link_result::name_taken;
        return;
      }
      const auto rows = db_->query("UPDATE accounts SET username = ?, updated_at = ? WHERE username = ? RETURNING uid",
                                   {std::string(to), now_seconds(), std::string(from)});
      if (!rows.empty()) result = link_result::done;
    });
    return result;
  }

  // Accounts in state `lifted` are included, since only `banned` is filtered out. The rows come in
  // no particular order; ranking is left to the caller.
  std::vector<board_entry> board_entries() override {
    std::lock_guard lock(mu_);
    const auto rows = db_->query("SELECT uid, diamonds, money, displayname FROM accounts WHERE ban_state <> ?",
                                 {int64_t{static_cast<int32_t>(ban_state::banned)}});
    std::vector<board_entry> out;
    out.reserve(rows.size());
    for (const auto& r : rows)
      out.push_back({as_int(r[0]), static_cast<int32_t>(as_int(r[1])), static_cast<int32_t>(as_int(r[2])),
                     r[3].value_or("")});
    return out;
  }

  // The selected columns must keep the order read_support() expects.
  std::vector<support_record> support_records(int64_t uid) override {
    std::lock_guard lock(mu_);
    return read_support("SELECT id, uid, member, value, vmode, delivered FROM support WHERE uid = ? ORDER BY id", uid);
  }

  // A single statement, so it needs no write_transaction(). Returns the new record's id.
  int64_t add_support_record(int64_t uid, support_mode mode, std::string_view member,
                             std::string_view value) override {
    std::lock_guard lock(mu_);
    const auto rows = db_->query("INSERT INTO support (uid, member, value, created_at, vmode) VALUES (?, ?, ?, ?, ?) "
                                 "RETURNING id",
                                 {uid, std::string(member), std::string(value), now_seconds(),
                                  int64_t{static_cast<int32_t>(mode)}});
    return rows.empty() ? 0 : as_int(rows[0][0]);
  }

  // Delivered here means handed to the caller; nothing in this step confirms that the device
  // received the record. A second call returns just what was added in between.
  std::vector<support_record> take_support_records(int64_t uid) override {
    std::lock_guard lock(mu_);
    std::vector<support_record> out;
    write_transaction([&] {
      std::string sql = "SELECT id, uid, member, value, vmode, delivered FROM support WHERE uid = ? AND delivered = 0 "
                        "ORDER BY id";
      // Makes a second process asking for the same account wait for this transaction, so that one
      // record is not handed out twice. Within this process mu_ already sees to that.
      if (pg()) sql += " FOR UPDATE";
      out = read_support(sql, uid);
      for (auto& r : out) {
        db_->exec("UPDATE support SET delivered = 1 WHERE id = ?", {r.id});
        // The records were read before the update, so the copies are brought in line with the
        // stored rows.
        r.delivered = true;
      }
    });
    return out;
  }

  // One row per member: setting a member again replaces its mode, value and time together. There
  // is no delivered mark, as these records are not used up by reading.
  void set_global_support(support_mode mode, std::string_view member, std::string_view value) override {
    std::lock_guard lock(mu_);
    db_->exec("INSERT INTO support_global (member, vmode, value, updated_at) VALUES (?, ?, ?, ?) "
              "ON CONFLICT (member) DO UPDATE SET vmode = excluded.vmode, value = excluded.value, "
              "updated_at = excluded.updated_at",
              {std::string(member), int64_t{static_cast<int32_t>(mode)}, std::string(value), now_seconds()});
  }

  // RETURNING yields a row just when something was deleted, which tells a removal from an unknown
  // member without a second query.
  bool remove_global_support(std::string_view member) override {
    std::lock_guard lock(mu_);
    return !db_->query("DELETE FROM support_global WHERE member = ? RETURNING member", {std::string(member)}).empty();
  }

  // Global rows have no id or account of their own, so both are given as 0 and the record is
  // marked not delivered.
  std::vector<support_record> global_support() override {
    std::lock_guard lock(mu_);
    std::vector<support_record> out;
    for (const auto& r : db_->query("SELECT member, value, vmode FROM support_global ORDER BY member", {}))
      out.push_back({0, 0, r[0].value_or(""), r[1].value_or(""), mode_of(as_int(r[2])), false});
    return out;
  }

  // A first report is inserted with count 1 and first_at equal to last_at. When the same one comes
  // at 100, 250 and 400, its row ends with count 3, first_at 100 and last_at 400. The type,
  // message and stack trace are left out of the update because an equal fingerprint means they are
  // the same; received_at keeps the first time.
  void add_error_report(const error_report& r, int64_t now) override {
    std::lock_guard lock(mu_);
    db_->exec("INSERT INTO error_reports (log_string, stack_trace, type, device_model, os_version, app_version, "
              "device_time, received_at, fingerprint, count, first_at, last_at) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?) "
              "ON CONFLICT (fingerprint) DO UPDATE SET count = error_reports.count + 1, "
              "last_at = excluded.last_at, device_model = excluded.device_model, os_version = excluded.os_version, "
              "app_version = excluded.app_version, device_time = excluded.device_time",
              {r.log_string, r.stack_trace, r.type, r.device_model, r.os_version, r.app_version, r.device_time, now,
               fingerprint(r), now, now});
  }

  // Reports seen in the same second are ordered by id, newest row first, so that the limit cuts at
  // a definite place. The column order follows the fields of error_report, which is filled by
  // position.
  std::vector<error_report> error_reports(size_t limit) override {
    std::lock_guard lock(mu_);
    const auto rows = db_->query("SELECT log_string, stack_trace, type, device_model, os_version, app_version, "
                                 "device_time, count, first_at, last_at FROM error_reports "
                                 "ORDER BY last_at DESC, id DESC LIMIT ?",
                                 {static_cast<int64_t>(limit)});
    std::vector<error_report> out;
    for (const auto& r : rows)
      out.push_back({r[0].value_or(""), r[1].value_or(""), r[2].value_or(""), r[3].value_or(""), r[4].value_or(""),
                     r[5].value_or(""), r[6].value_or(""), as_int(r[7]), as_int(r[8]), as_int(r[9])});
    return out;
  }

  // Tests the hourly count and the minimum gap for the address, then the hourly count for the ip,
  // and records the mail if all three allow it. A refusal leaves the lambda early and still
  // commits, so the clearing of old rows is kept.
  bool reserve_mail(std::string_view address, std::string_view ip, int64_t now, const mail_limits& l) override {
    std::lock_guard lock(mu_);
    bool ok = false;
    write_transaction([&] {
      // One lock for every reservation, so two processes cannot both take the last one.
      if (pg()) db_->exec("SELECT pg_advisory_xact_lock(7270002)");
      // Must come before the counts, which have no time condition of their own: what is left in
      // the table is the last hour. With now = 10000, a mail sent at 6400 is dropped and one sent
      // at 6401 still counts.
      db_->exec("DELETE FROM mail_sends WHERE sent_at <= ?", {now - 3600});
      const std::string a(address), i(ip);
      const auto by_address =
          db_->query("SELECT COUNT(*), COALESCE(MAX(sent_at), 0) FROM mail_sends WHERE address = ?", {a});
      const auto by_ip = db_->query("SELECT COUNT(*) FROM mail_sends WHERE ip = ?", {i});
      const auto n_address = as_int(by_address.at(0).at(0));
      const auto last = as_int(by_address.at(0).at(1));
      // The counts do not include the mail being asked for, hence >=: with a limit of 5 and 5 rows
      // present it is refused. With a gap of 60 seconds and the last mail at 100, a request at 159
      // is refused and one at 160 passes. The n_address > 0 test is there because `last` is 0 when
      // the address has no rows.
      if (n_address >= l.address_per_hour || (n_address > 0 && now - last < l.address_gap_seconds) ||
          as_int(by_ip.at(0).at(0)) >= l.ip_per_hour)
        return;
      db_->exec("INSERT INTO mail_sends (address, ip, sent_at) VALUES (?, ?, ?)", {a, i, now});
      ok = true;
    });
    return ok;
  }

  // A general record is stored with target_uid 0, whatever the caller filled in. n.id is ignored;
  // the database's number is returned.
  int64_t add_news(const news_record& n) override {
    std::lock_guard lock(mu_);
    const auto rows = db_->query("INSERT INTO news (personal, target_uid, text, linkpath, created_at) "
                                 "VALUES (?, ?, ?, ?, ?) RETURNING id",
                                 {int64_t{n.personal ? 1 : 0}, n.personal ? n.target_uid : 0, n.text, n.link,
                                  now_seconds()});
    return rows.empty() ? 0 : as_int(rows[0][0]);
  }

  bool remove_news(int64_t id) override {
    std::lock_guard lock(mu_);
    return !db_->query("DELETE FROM news WHERE id = ? RETURNING id", {id}).empty();
  }

  // `personal` is stored as 0 or 1, so sorting by it puts the general records first.
  std::vector<news_record> news() override {
    std::lock_guard lock(mu_);
    std::vector<news_record> out;
    for (const auto& r :
         db_->query("SELECT id, personal, target_uid, text, linkpath FROM news ORDER BY personal, id", {}))
      out.push_back({as_int(r[0]), as_int(r[1]) != 0, as_int(r[2]), r[3].value_or(""), r[4].value_or("")});
    return out;
  }

  // a.number is ignored; the number given is returned. It is worked out from two reads and then
  // stored, so on PostgreSQL the lock has to be taken before the first read, or two processes
  // could arrive at the same number.
  int64_t add_announcement(const announcement& a) override {
    std::lock_guard lock(mu_);
    int64_t number = 0;
    write_transaction([&] {
      if (pg()) db_->exec("SELECT pg_advisory_xact_lock(7270003)");
      // Numbers are never given twice, not even after a removal: a device that saw a number
      // takes a later announcement under it for one it has read.
      const auto issued = db_->query("SELECT value FROM meta WHERE name = 'announcements_issued'", {});
      // The issued mark covers numbers whose rows are gone, and the table's maximum covers rows
      // kept without a mark. After 1, 2 and 3 are issued and 3 is removed, the mark is 3 and the
      // maximum 2, so the next is 4. Without a mark and with 2 as the highest row, the next is 3.
      number = std::max(issued.empty() ? 0 : as_int(issued[0][0]),
                        as_int(db_->query("SELECT COALESCE(MAX(number), 0) FROM announcements", {}).at(0).at(0))) +
               1;
      // Stored in the same transaction as the announcement, so the mark and the row are kept or
      // undone together.
      db_->exec("INSERT INTO meta (name, value) VALUES ('announcements_issued', ?) "
                "ON CONFLICT (name) DO UPDATE SET value = excluded.value",
                {number});
      db_->exec("INSERT INTO announcements (number, text, linkpath, package_id, created_at) VALUES (?, ?, ?, ?, ?)",
                {number, a.text, a.link, a.package_id, now_seconds()});
    });
    return number;
  }

  bool remove_announcement(int64_t number) override {
    std::lock_guard lock(mu_);
    return !db_->query("DELETE FROM announcements WHERE number = ? RETURNING number", {number}).empty();
  }

  std::vector<announcement> announcements() override {
    std::lock_guard lock(mu_);
    std::vector<announcement> out;
    for (const auto& r :
         db_->query("SELECT number, text, linkpath, package_id FROM announcements ORDER BY number DESC", {}))
      out.push_back({as_int(r[0]), r[1].value_or(""), r[2].value_or(""), r[3].value_or("")});
    return out;
  }

  // Nothing means no such document is stored; a stored empty document comes back as an empty
  // string.
  std::optional<std::string> catalogue(std::string_view name) override {
    std::lock_guard lock(mu_);
    const auto rows = db_->query("SELECT body FROM catalogues WHERE name = ?", {std::string(name)});
    if (rows.empty()) return std::nullopt;
    return rows[0][0].value_or("");
  }

  // 0 until a version has been stored by seed() or publish().
  int64_t levels_version() override {
    std::lock_guard lock(mu_);
    return read_version();
  }

  // The version returned is that of the levels, whichever document was published. With version 7,
  // a changed level document gives 8, publishing the same text again leaves 8, and a new missiles
  // document does not move it.
  int64_t publish(std::string_view name, std::string_view body) override {
    std::lock_guard lock(mu_);
    int64_t version = 0;
    write_transaction([&] {
      // Has to be read before the upsert below, which overwrites the text it is compared with. A
      // document not stored before counts as changed.
      const auto old = db_->query("SELECT body FROM catalogues WHERE name = ?", {std::string(name)});
      const bool changed = old.empty() || old[0][0].value_or("") != body;
      db_->exec("INSERT INTO catalogues (name, body) VALUES (?, ?) ON CONFLICT (name) DO UPDATE SET body = excluded.body",
                {std::string(name), std::string(body)});
      version = read_version();
      if (changed && name == catalogue_levels) {
        ++version;
        db_->exec("INSERT INTO meta (name, value) VALUES (?, ?) ON CONFLICT (name) DO UPDATE SET value = excluded.value",
                  {std::string(version_key), version});
      }
    });
    return version;
  }

  // DO NOTHING leaves published documents and a raised version alone, so running it again on a
  // filled database changes nothing. Each document is decided by itself: one that is absent is
  // added even when others are present.
  void seed(const std::vector<std::pair<std::string, std::string>>& documents, int64_t version) override {
    std::lock_guard lock(mu_);
    write_transaction([&] {
      for (const auto& [name, body] : documents)
        db_->exec("INSERT INTO catalogues (name, body) VALUES (?, ?) ON CONFLICT (name) DO NOTHING", {name, body});
      db_->exec("INSERT INTO meta (name, value) VALUES (?, ?) ON CONFLICT (name) DO NOTHING",
                {std::string(version_key), version});
    });
  }

 private:
  // The row name in meta, a table shared with 'announcements_issued'; a new counter there needs a
  // name of its own.
  static constexpr std::string_view version_key = "levels_version";

  // Processes that share a database must agree on this name, or they no longer hear of each
  // other's changes.
  static constexpr std::string_view feed_channel = "separ_board";

  bool pg() const { return db_->dialect() == sql_dialect::postgresql; }

  // Delivered to the listeners at commit, and never for a change that rolls back.
  void announce(int64_t uid) {
    // The payload is the uid as decimal text. Call this inside write_transaction(), after the
    // change it reports.
    if (pg()) db_->exec("SELECT pg_notify(?, ?)", {std::string(feed_channel), std::to_string(uid)});
  }

  // Runs `body` between begin and commit and passes on any exception after a rollback. A plain
  // return from `body` commits, so a caller that must undo its writes has to throw. The caller
  // holds mu_, and calls must not be nested on the one connection.
  template <class F>
  void write_transaction(F&& body) {
    // Outside the try block, because a begin that failed leaves no transaction of ours to roll
    // back.
    db_->begin_write();
    try {
      body();
      db_->commit();
    } catch (...) {
      db_->rollback();
      throw;
    }
  }

  // Takes no lock, so that publish() can use it while holding mu_; calling levels_version() there
  // would deadlock.
  int64_t read_version() {
    const auto rows = db_->query("SELECT value FROM meta WHERE name = ?", {std::string(version_key)});
    return rows.empty() ? 0 : as_int(rows[0][0]);
  }

  // `sql` must select id, uid, member, value, vmode and delivered in that order and take the uid
  // as its one parameter.
  std::vector<support_record> read_support(const std::string& sql, int64_t uid) {
    std::vector<support_record> out;
    for (const auto& r : db_->query(sql, {uid}))
      out.push_back({as_int(r[0]), as_int(r[1]), r[2].value_or(""), r[3].value_or(""), mode_of(as_int(r[4])),
                     as_int(r[5]) != 0});
    return out;
  }

  // Reads the account row and then its stars. Ask for for_update only inside write_transaction():
  // the row lock lasts until the transaction ends, so outside one it would protect nothing.
  std::optional<account> load(std::string_view username, bool for_update) {
    std::string sql = "SELECT " + account_columns() + " FROM accounts WHERE username = ?";
    // SQLite's IMMEDIATE transaction already holds the only write lock.
    if (for_update && pg()) sql += " FOR UPDATE";
    const auto rows = db_->query(sql, {std::string(username)});
    if (rows.empty()) return std::nullopt;
    const auto& r = rows[0];
    account a;
    a.uid = as_int(r[0]);
    a.username = r[1].value_or("");
    a.displayname = r[2].value_or("");
    a.uidsys = r[3].value_or("");
    a.phone = r[4].value_or("");
    // Columns 0 to 4 are the fixed ones read above. The profile integers start at 5, followed by
    // alltoken and ban_state, as account_columns() lists them.
    size_t col = 5;
    for (auto& v : a.profile.ints) v = static_cast<int32_t>(as_int(r[col++]));
    a.profile.alltoken = r[col++].value_or("");
    const auto ban = as_int(r[col]);
    // Any stored value other than 1 or 2 reads as `none`.
    a.ban = ban == 1 ? ban_state::banned : ban == 2 ? ban_state::lifted : ban_state::none;
    for (const auto& s : db_->query("SELECT level, stars FROM stars WHERE uid = ?", {a.uid}))
      a.profile.stars[static_cast<int32_t>(as_int(s[0]))] = static_cast<int32_t>(as_int(s[1]));
    return a;
  }

  // Rewrites the whole account row but only the star rows that differ. `before` must be the state
  // now in the database, because the stars are compared with it and not with the table. created_at
  // is left as it was.
  void store(const account& before, const account& a) {
    std::string sql = "UPDATE accounts SET username = ?, displayname = ?, uidsys = ?, phone = ?";
    std::vector<sql_value> params{a.username, a.displayname, a.uidsys, a.phone};
    // Column and value are added in the same step, which keeps the question marks and params in
    // line. The uid goes in last because the WHERE clause comes last.
    for (size_t i = 0; i < profile_int_members.size(); ++i) {
      sql.append(", ").append(profile_int_members[i]).append(" = ?");
      params.emplace_back(int64_t{a.profile.ints[i]});
    }
    sql += ", alltoken = ?, ban_state = ?, updated_at = ? WHERE uid = ?";
    params.emplace_back(a.profile.alltoken);
    params.emplace_back(int64_t{static_cast<int32_t>(a.ban)});
    params.emplace_back(now_seconds());
    params.emplace_back(a.uid);
    db_->exec(sql, params);
    write_stars(a.uid, before.profile.stars, a.profile.stars);
  }

  // Writes only the levels that differ; an upload touches a handful of rows, not all of them.
  void write_stars(int64_t uid, const std::map<int32_t, int32_t>& before, const std::map<int32_t, int32_t>& after) {
    // With {1:3, 2:1} before and {1:3, 2:2, 4:1} after, level 1 is skipped, level 2 is updated and
    // level 4 inserted.
    for (const auto& [level, stars] : after) {
      const auto it = before.find(level);
      if (it != before.end() && it->second == stars) continue;
      db_->exec("INSERT INTO stars (uid, level, stars) VALUES (?, ?, ?) "
                "ON CONFLICT (uid, level) DO UPDATE SET stars = excluded.stars",
                {uid, int64_t{level}, int64_t{stars}});
    }
    // Levels that are gone from `after` lose their row; otherwise the next load() would bring them
    // back.
    for (const auto& [level, stars] : before)
      if (!after.count(level)) db_->exec("DELETE FROM stars WHERE uid = ? AND level = ?", {uid, int64_t{level}});
  }

  // Guards db_ and keeps the statements of one thread out of a transaction another has open.
  std::mutex mu_;
  std::unique_ptr<sql_connection> db_;
  std::string where_;
};

}  // namespace

// Stamps the report with the server's clock and passes it to the virtual overload, so an
// implementation has just the one with `now` to write.
void storage::add_error_report(const error_report& r) { add_error_report(r, now_seconds()); }

// rfind with position 0 tests the start of the text. Anything without one of the two prefixes is
// taken as a SQLite path, a mistyped scheme included.
std::unique_ptr<storage> open_storage(const std::string& where, std::string& problem) {
  const bool postgres = where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0;
  auto conn = postgres ? open_postgresql(where, problem) : open_sqlite(where, problem);
  if (!conn) return nullptr;
  auto s = std::make_unique<sql_storage>(std::move(conn), where);
  // A storage_error from the migrations becomes a `problem` text and nullptr, the same result as a
  // failed open; exceptions of other types pass through to the caller.
  try {
    s->migrate();
  } catch (const storage_error& e) {
    problem = std::string("schema migration failed: ") + e.what();
    return nullptr;
  }
  return s;
}

}  // namespace separ::server
