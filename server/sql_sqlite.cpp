/*
 * Runs the storage's statements on a SQLite file, keeping each prepared statement for reuse under
 * its SQL text. A query finds or prepares its statement, binds the values, steps through the rows
 * as text and leaves the statement reset for the next call. Failures surface as storage_error,
 * except in rollback, which ignores them. Opening creates missing parent directories and applies
 * the connection's settings before handing it out.
 */
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <unordered_map>

#include "server/sql.hpp"
#include "server/storage.hpp"

namespace separ::server {
namespace {

class sqlite_connection final : public sql_connection {
 public:
  explicit sqlite_connection(sqlite3* db) : db_(db) {}
  ~sqlite_connection() override {
    // Statements go first: sqlite3_close_v2 keeps the database open behind the scenes while any of
    // them is left.
    for (auto& [sql, st] : cache_) sqlite3_finalize(st);
    sqlite3_close_v2(db_);
  }

  sql_dialect dialect() const override { return sql_dialect::sqlite; }

  std::vector<sql_row> query(std::string_view sql, const std::vector<sql_value>& params) override {
    // Statements are few and fixed, so each is prepared once; the storage's lock serialises use.
    sqlite3_stmt*& st = cache_[std::string(sql)];
    if (!st && sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK) {
      // Drops the empty entry that the lookup above inserted, so the cache holds only usable
      // statements.
      cache_.erase(std::string(sql));
      fail("prepare");
    }
    // Resets on throws too. A statement left mid-step would keep its read open, and a reset alone
    // keeps the old bindings, hence the second call.
    struct resetter {
      sqlite3_stmt* s;
      ~resetter() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
      }
    } guard{st};
    for (size_t i = 0; i < params.size(); ++i) {
      // SQLite numbers parameters from 1, so params[0] binds to index 1.
      const int idx = static_cast<int>(i + 1);
      int rc = SQLITE_OK;
      if (const auto* n = std::get_if<int64_t>(&params[i])) {
        rc = sqlite3_bind_int64(st, idx, *n);
      } else if (const auto* s = std::get_if<std::string>(&params[i])) {
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
        rc = sqlite3_bind_text(st, idx, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
      } else {
        rc = sqlite3_bind_null(st, idx);
      }
      if (rc != SQLITE_OK) fail("bind");
    }
    std::vector<sql_row> rows;
    for (;;) {
      const int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail("step");
      const int n = sqlite3_column_count(st);
      sql_row row(static_cast<size_t>(n));
      for (int c = 0; c < n; ++c) {
        // The type is checked before sqlite3_column_text, which may convert the value. The byte
        // count is read after it, so it measures the converted text: integer 42 arrives as "42"
        // with length 2.
        if (sqlite3_column_type(st, c) == SQLITE_NULL) continue;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        row[static_cast<size_t>(c)] = std::string(text, static_cast<size_t>(sqlite3_column_bytes(st, c)));
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  void exec_script(std::string_view sql) override {
    const std::string text(sql);
    char* err = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      // The message is SQLite's allocation, so it is copied and then freed before the throw.
      const std::string msg = err ? err : "unknown";
      sqlite3_free(err);
      throw storage_error("sqlite: " + msg);
    }
  }
  // IMMEDIATE takes the write lock at once, so a second process waits on busy_timeout
  // instead of failing half-way through a read-modify-write.
  void begin_write() override { query("BEGIN IMMEDIATE", {}); }
  void commit() override { query("COMMIT", {}); }
  // Bypasses query, which would throw if no transaction is open.
  void rollback() override { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

 private:
  [[noreturn]] void fail(const char* what) {
    throw storage_error(std::string("sqlite ") + what + ": " + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

}  // namespace

std::unique_ptr<sql_connection> open_sqlite(const std::string& path, std::string& problem) {
  std::error_code ec;
  const auto parent = std::filesystem::path(path).parent_path();
  // A bare file name has no parent to create. An error here is not reported by itself, as the open
  // below then fails and gives the reason.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    problem = std::string("cannot open ") + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    // SQLite usually hands back a handle even when opening fails, so it has to be closed; a null
    // one is ignored.
    sqlite3_close_v2(db);
    return nullptr;
  }
  // Waits up to 5 seconds for another connection's lock, and is set first so that it also covers
  // the switch to WAL below.
  sqlite3_busy_timeout(db, 5000);
  auto conn = std::make_unique<sqlite_connection>(db);
  try {
    conn->exec_script("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON");
  } catch (const storage_error& e) {
    problem = e.what();
    // conn already owns the handle, so returning closes it.
    return nullptr;
  }
  return conn;
}

}  // namespace separ::server
