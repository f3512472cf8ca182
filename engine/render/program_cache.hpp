#pragma once
// Linked GL programs kept on disk between runs, so that the next start links from the
// driver's own binary instead of running its GLSL compiler and linker again. An entry counts only for the
// driver that wrote it (its vendor, renderer and version strings) and for the very sources it
// was built from; anything else found on disk (another driver, older shaders, a cut or damaged
// file) is ignored and overwritten by the next store, so a bad cache costs one compile, never
// a failed start.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct program_binary {
  std::uint32_t format = 0;  // the driver's binary format enum
  std::vector<std::uint8_t> bytes;
};

// FNV-1a, 64 bits: stable across runs and builds, unlike std::hash.
std::uint64_t stable_hash(std::string_view text, std::uint64_t seed = 0xcbf29ce484222325ull);

class program_cache {
 public:
  // An empty folder is a cache that holds nothing and stores nothing.
  program_cache(std::filesystem::path folder, std::string driver);

  std::optional<program_binary> load(std::string_view name, std::uint64_t source_hash) const;
  // False when the folder cannot be made or the file not written; the caller goes on without.
  bool store(std::string_view name, std::uint64_t source_hash, const program_binary& binary) const;

  std::filesystem::path entry_path(std::string_view name) const;
  const std::string& driver() const { return driver_; }

 private:
  std::filesystem::path folder_;
  std::string driver_;
};

}  // namespace engine
