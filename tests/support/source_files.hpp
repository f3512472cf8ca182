#pragma once
// The source tree a test reads its content from, and a whole file as bytes.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace separ_test {

// SEPAR_SOURCE_DIR (set by ctest), else the tree the test was built from.
inline std::filesystem::path source_dir() {
  const char* s = std::getenv("SEPAR_SOURCE_DIR");
  return s ? std::filesystem::path(s) : std::filesystem::path(SEPAR_TEST_SOURCE_DIR);
}

inline std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace separ_test
