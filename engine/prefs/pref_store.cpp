#include "engine/prefs/pref_store.hpp"

#include "engine/core/user_dirs.hpp"

#include <sqlite3.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <functional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <variant>

// Storage layout
// --------------
// One table, one row per key:
//
//   prefs(key TEXT PRIMARY KEY, type INTEGER, ival INTEGER, rval REAL, sval TEXT)
//
//   type 1 (int)    ival = the value
//   type 2 (float)  ival = the IEEE-754 bit pattern as an unsigned 32-bit number; rval = the value
//                   (informational only, NULL for NaN). The bits are authoritative because a REAL
//                   column does not round-trip every float: SQLite stores integral REALs as
//                   integers on disk (so -0.0 comes back as +0.0) and binds NaN as NULL.
//   type 3 (string) sval = the value
//
// The file is marked with PRAGMA application_id = kApplicationId and PRAGMA user_version =
// kSchemaVersion, so a foreign SQLite database is recognised and never modified.
//
// Durability
// ----------
// WAL journal with synchronous=NORMAL. A COMMIT in WAL mode has appended the transaction's frames,
// including the commit frame, to the -wal file with write() before sqlite3_step() returns; those
// bytes are then in the kernel's page cache and survive the death of the process (kill -9, crash,
// abort), because the kernel writes them out whether or not the process still exists. On the next
// open SQLite replays the WAL up to the last valid commit frame (frames carry checksums), so an
// interrupted transaction is simply ignored: a killed process loses only the flushes that had not
// returned, and the file is never damaged. NORMAL omits only the fsync at each commit (WAL is
// still synced before every checkpoint), so what it gives up is the last few commits on power loss
// or an OS crash — the database stays consistent even then. FULL would add an fsync per flush to
// cover power loss too; a game profile that is flushed at checkpoints does not need to pay that.

namespace engine {

namespace {

constexpr int32_t kApplicationId = 0x53505246;  // "SPRF": Separ preference store
constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 1000;

enum value_type : int { type_int = 1, type_float = 2, type_string = 3 };

using value = std::variant<int32_t, float, std::string>;

struct statement {
  sqlite3_stmt* s = nullptr;
  statement() = default;
  statement(const statement&) = delete;
  statement& operator=(const statement&) = delete;
  ~statement() { sqlite3_finalize(s); }
};

std::string errmsg(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

}  // namespace

struct pref_store::impl {
  std::filesystem::path path;
  sqlite3* db = nullptr;
  sqlite3_stmt* upsert = nullptr;
  // Only ever looked up (the game reads some every frame); the order of writing is pending's.
  struct key_hash {
    using is_transparent = void;
    size_t operator()(std::string_view k) const { return std::hash<std::string_view>{}(k); }
  };
  std::unordered_map<std::string, value, key_hash, std::equal_to<>> values;
  std::set<std::string, std::less<>> pending;

  ~impl() {
    sqlite3_finalize(upsert);
    sqlite3_close_v2(db);
  }

  [[noreturn]] void fail(const std::string& what, bool with_sqlite_message = true) const {
    std::string msg = "pref_store: cannot open '" + path.string() + "': " + what;
    if (with_sqlite_message && db) msg += " (" + errmsg(db) + ")";
    throw std::runtime_error(msg);
  }

  int exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

  // Runs a statement that yields a single integer. Returns the SQLite result code.
  int query_int(const char* sql, int64_t& out) {
    statement st;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st.s, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(st.s);
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_ERROR : rc;
    out = sqlite3_column_int64(st.s, 0);
    return SQLITE_OK;
  }

  int query_text(const char* sql, std::string& out) {
    statement st;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st.s, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(st.s);
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_ERROR : rc;
    const unsigned char* t = sqlite3_column_text(st.s, 0);
    out.assign(t ? reinterpret_cast<const char*>(t) : "", sqlite3_column_bytes(st.s, 0));
    return SQLITE_OK;
  }

  // What kind of file this is, without changing it.
  enum class kind { fresh, store, foreign };
  kind probe() {
    int64_t app_id = 0, objects = 0;
    int rc = query_int("PRAGMA application_id", app_id);
    if (rc == SQLITE_OK) rc = query_int("SELECT count(*) FROM sqlite_master", objects);
    if (rc == SQLITE_NOTADB) fail("not a preference store: the file is not an SQLite database");
    if (rc == SQLITE_CORRUPT) fail("the preference store is damaged");
    if (rc != SQLITE_OK) fail("cannot read the file");
    if (app_id == kApplicationId) return kind::store;
    if (app_id == 0 && objects == 0) return kind::fresh;
    return kind::foreign;
  }

  void open() {
    std::error_code ec;
    const std::filesystem::path parent = path.parent_path();
    if (!parent.empty()) {
      std::filesystem::create_directories(parent, ec);
      if (ec) fail("cannot create directory '" + parent.string() + "': " + ec.message(), false);
    }
    if (std::filesystem::is_directory(path, ec)) fail("the path is a directory", false);

    int rc = sqlite3_open_v2(path.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) fail("cannot open the file");
    sqlite3_busy_timeout(db, kBusyTimeoutMs);

    // Decide before touching anything: a foreign database must not be switched to WAL.
    const kind k = probe();
    if (k == kind::foreign)
      fail("not a preference store: an SQLite database that belongs to something else", false);

    std::string mode;
    rc = query_text("PRAGMA journal_mode=WAL", mode);
    if (rc != SQLITE_OK) fail(rc == SQLITE_CORRUPT ? "the preference store is damaged"
                                                   : "cannot enable the WAL journal");
    if (mode != "wal")
      fail("cannot enable the WAL journal (journal mode is '" + mode + "')", false);
    if (exec("PRAGMA synchronous=NORMAL") != SQLITE_OK) fail("cannot set synchronous=NORMAL");

    if (k == kind::fresh) create_schema();

    int64_t version = 0;
    if (query_int("PRAGMA user_version", version) != SQLITE_OK)
      fail("cannot read the schema version");
    if (version > kSchemaVersion)
      fail("written by a newer version of Separ (schema " + std::to_string(version) + ")", false);

    check_integrity();
    load();

    rc = sqlite3_prepare_v3(db,
                            "INSERT OR REPLACE INTO prefs(key, type, ival, rval, sval) "
                            "VALUES(?1, ?2, ?3, ?4, ?5)",
                            -1, SQLITE_PREPARE_PERSISTENT, &upsert, nullptr);
    if (rc != SQLITE_OK) fail("cannot prepare the write statement");
  }

  void create_schema() {
    if (exec("BEGIN IMMEDIATE") != SQLITE_OK) fail("cannot start a transaction");
    // Another process may have initialised the file between probe() and the write lock.
    int64_t app_id = 0, objects = 0;
    if (query_int("PRAGMA application_id", app_id) != SQLITE_OK ||
        query_int("SELECT count(*) FROM sqlite_master", objects) != SQLITE_OK) {
      exec("ROLLBACK");
      fail("cannot read the file");
    }
    if (app_id == kApplicationId) {
      exec("COMMIT");
      return;
    }
    if (app_id != 0 || objects != 0) {
      exec("ROLLBACK");
      fail("not a preference store: an SQLite database that belongs to something else", false);
    }
    const std::string sql =
        "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, "
        "ival INTEGER, rval REAL, sval TEXT);"
        "PRAGMA application_id=" + std::to_string(kApplicationId) + ";"
        "PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
    if (exec(sql.c_str()) != SQLITE_OK) {
      std::string msg = errmsg(db);
      exec("ROLLBACK");
      fail("cannot create the schema (" + msg + ")", false);
    }
    if (exec("COMMIT") != SQLITE_OK) {
      std::string msg = errmsg(db);
      if (!sqlite3_get_autocommit(db)) exec("ROLLBACK");
      fail("cannot create the schema (" + msg + ")", false);
    }
  }

  void check_integrity() {
    statement st;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st.s, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(st.s);
    if (rc != SQLITE_ROW) fail("the preference store is damaged");
    const unsigned char* t = sqlite3_column_text(st.s, 0);
    std::string result = t ? reinterpret_cast<const char*>(t) : "";
    if (result != "ok") fail("the preference store is damaged: " + result, false);
  }

  void load() {
    statement st;
    if (sqlite3_prepare_v2(db, "SELECT key, type, ival, sval FROM prefs", -1, &st.s, nullptr) !=
        SQLITE_OK)
      fail("not a preference store: the prefs table is missing or malformed");
    int rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
      auto text = [&](int col) {
        const unsigned char* t = sqlite3_column_text(st.s, col);
        return std::string(t ? reinterpret_cast<const char*>(t) : "",
                           static_cast<size_t>(sqlite3_column_bytes(st.s, col)));
      };
      std::string key = text(0);
      const int64_t type = sqlite3_column_int64(st.s, 1);
      const bool has_int = sqlite3_column_type(st.s, 2) == SQLITE_INTEGER;
      const int64_t ival = sqlite3_column_int64(st.s, 2);
      auto damaged = [&]() {
        fail("the preference store is damaged: bad row for key '" + key + "'", false);
      };
      if (type == type_int) {
        if (!has_int || ival < std::numeric_limits<int32_t>::min() ||
            ival > std::numeric_limits<int32_t>::max())
          damaged();
        values.insert_or_assign(std::move(key), value(static_cast<int32_t>(ival)));
      } else if (type == type_float) {
        if (!has_int || ival < 0 || ival > std::numeric_limits<uint32_t>::max()) damaged();
        values.insert_or_assign(std::move(key),
                                value(std::bit_cast<float>(static_cast<uint32_t>(ival))));
      } else if (type == type_string) {
        if (sqlite3_column_type(st.s, 3) != SQLITE_TEXT) damaged();
        values.insert_or_assign(std::move(key), value(text(3)));
      } else {
        damaged();
      }
    }
    if (rc != SQLITE_DONE) fail("cannot read the preference store");
  }

  void rollback() {
    if (!sqlite3_get_autocommit(db)) exec("ROLLBACK");
  }

  bool write_row(const std::string& key, const value& v) {
    sqlite3_stmt* s = upsert;
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    bool ok = sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC) ==
              SQLITE_OK;
    if (const auto* i = std::get_if<int32_t>(&v)) {
      ok = ok && sqlite3_bind_int(s, 2, type_int) == SQLITE_OK &&
           sqlite3_bind_int64(s, 3, *i) == SQLITE_OK;
    } else if (const auto* f = std::get_if<float>(&v)) {
      ok = ok && sqlite3_bind_int(s, 2, type_float) == SQLITE_OK &&
           sqlite3_bind_int64(s, 3, std::bit_cast<uint32_t>(*f)) == SQLITE_OK &&
           (std::isnan(*f) || sqlite3_bind_double(s, 4, *f) == SQLITE_OK);
    } else {
      const auto& str = std::get<std::string>(v);
      ok = ok && sqlite3_bind_int(s, 2, type_string) == SQLITE_OK &&
           sqlite3_bind_text(s, 5, str.data(), static_cast<int>(str.size()), SQLITE_STATIC) ==
               SQLITE_OK;
    }
    ok = ok && sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return ok;
  }

  bool flush() {
    if (pending.empty()) return true;
    if (exec("BEGIN IMMEDIATE") != SQLITE_OK) {
      rollback();
      return false;
    }
    for (const std::string& key : pending) {
      auto it = values.find(key);
      if (it == values.end() || !write_row(key, it->second)) {
        rollback();
        return false;
      }
    }
    if (exec("COMMIT") != SQLITE_OK) {
      rollback();
      return false;
    }
    pending.clear();
    return true;
  }

  template <class T>
  const T* find(std::string_view key) const {
    auto it = values.find(key);
    return it == values.end() ? nullptr : std::get_if<T>(&it->second);
  }

  void set(std::string_view key, value v) {
    auto it = values.find(key);
    if (it == values.end()) it = values.emplace(std::string(key), std::move(v)).first;
    else it->second = std::move(v);
    pending.insert(it->first);
  }
};

pref_store::pref_store(const std::filesystem::path& path) : m_(std::make_unique<impl>()) {
  m_->path = path;
  m_->open();
}

pref_store::~pref_store() = default;

int32_t pref_store::get_int(std::string_view key) const {
  const auto* v = m_->find<int32_t>(key);
  return v ? *v : 0;
}

float pref_store::get_float(std::string_view key) const {
  const auto* v = m_->find<float>(key);
  return v ? *v : 0.0f;
}

std::string pref_store::get_string(std::string_view key) const {
  const auto* v = m_->find<std::string>(key);
  return v ? *v : std::string();
}

bool pref_store::has_key(std::string_view key) const {
  return m_->values.find(key) != m_->values.end();
}

void pref_store::set_int(std::string_view key, int32_t value) { m_->set(key, value); }
void pref_store::set_float(std::string_view key, float value) { m_->set(key, value); }
void pref_store::set_string(std::string_view key, std::string_view value) {
  m_->set(key, std::string(value));
}

bool pref_store::flush() { return m_->flush(); }
size_t pref_store::pending_count() const { return m_->pending.size(); }
const std::filesystem::path& pref_store::path() const { return m_->path; }

std::filesystem::path pref_store::default_path() { return user_data_dir() / "profile.db"; }

}  // namespace engine
