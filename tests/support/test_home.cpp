// Linked into every test program: a test that does not choose a data folder of its own gets one
// in the build tree, so that no test run writes a device id or a profile into the user's home.
#include <cstdlib>
#include <filesystem>

namespace {

struct test_home {
  test_home() {
    if (const char* set = std::getenv("XDG_DATA_HOME"); set && *set) return;
    const std::filesystem::path home = std::filesystem::path(SEPAR_TEST_BINARY_DIR) / "test-home";
    std::error_code ec;
    std::filesystem::create_directories(home, ec);
    setenv("XDG_DATA_HOME", home.c_str(), 0);
  }
};
const test_home home;

}  // namespace
