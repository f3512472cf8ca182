/*
 * Gives a test a scratch directory that lives as long as its object, and a second SQLite
 * connection for checking or altering a database file directly. A temp_dir hands out paths below
 * its unique folder, and a raw_db opens one of them, creating the file if it is missing. Declare
 * the temp_dir first, so that the connection closes before the folder is deleted. Setup failures
 * throw, while SQL failures come back as values.
 */
#pragma once
// Helpers shared by the preference-store tests: a scratch directory and a raw SQLite handle for
// looking at the file behind the store's back.
#include <sqlite3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace prefs_test {

class temp_dir {
public:
  temp_dir() {
    // mkdtemp overwrites the six X characters in place, so it needs this writable string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "separ-prefs-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~temp_dir() {
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
  std::filesystem::path path_;
};

class raw_db {
public:
  explicit raw_db(const std::filesystem::path& p) {
    if (sqlite3_open_v2(p.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
      throw std::runtime_error("raw open failed: " + std::string(sqlite3_errmsg(db_)));
    // Waits up to two seconds for another connection's lock before giving SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 2000);
  }
  ~raw_db() { sqlite3_close_v2(db_); }
  raw_db(const raw_db&) = delete;
  raw_db& operator=(const raw_db&) = delete;

  int exec(const std::string& sql) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  }

  // First column of the first row as text; "<error: ...>" when the statement fails.
  std::string text(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      return "<error: " + std::string(sqlite3_errmsg(db_)) + ">";
    std::string out;
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      // SQL NULL gives a null pointer and zero bytes, hence an empty string. The byte count keeps
      // embedded zeros.
      out.assign(t ? reinterpret_cast<const char*>(t) : "", sqlite3_column_bytes(st, 0));
    } else if (rc != SQLITE_DONE) {
      out = "<error: " + std::string(sqlite3_errmsg(db_)) + ">";
    }
    sqlite3_finalize(st);
    return out;
  }

  sqlite3* get() const { return db_; }

private:
  sqlite3* db_ = nullptr;
};

}  // namespace prefs_test
