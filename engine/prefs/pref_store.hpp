#pragma once
// The persistent key/value store behind the player's profile.
//
// Values are typed (32-bit integer, 32-bit float, string) and live in memory; writes stay
// pending until flush(), which writes every pending value to SQLite in one transaction. A crash
// therefore loses only what was not yet flushed, and two keys written before the same flush
// (a secure value and its check string) always reach the file together or not at all.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class pref_store {
public:
  // Opens (creating if needed) the store at `path`. Throws std::runtime_error when the file
  // cannot be opened or is not a store; the caller decides whether to start afresh.
  explicit pref_store(const std::filesystem::path& path);
  ~pref_store();
  pref_store(const pref_store&) = delete;
  pref_store& operator=(const pref_store&) = delete;

  // A key never written reads 0, 0.0f or "". Reading a key under another type than it was
  // written with reads that type's zero as well.
  int32_t get_int(std::string_view key) const;
  float get_float(std::string_view key) const;
  std::string get_string(std::string_view key) const;
  bool has_key(std::string_view key) const;

  void set_int(std::string_view key, int32_t value);
  void set_float(std::string_view key, float value);
  void set_string(std::string_view key, std::string_view value);

  // Writes every pending change in one transaction. Returns false (and keeps the changes
  // pending) when the write failed.
  bool flush();
  size_t pending_count() const;

  const std::filesystem::path& path() const;

  // The default location: $XDG_DATA_HOME/separ/profile.db, else ~/.local/share/separ/profile.db.
  static std::filesystem::path default_path();

private:
  struct impl;
  std::unique_ptr<impl> m_;
};

}  // namespace engine
