/*
 * Runs the include check on two trees: the real sources, which must give no findings, and a
 * fixture with planted faults, whose findings must equal a fixed list. Both trees are found
 * through SEPAR_SOURCE_DIR, and both tests fail early when it is unset.
 */
#include "tests/layout/layering.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

namespace separ::layout {
namespace {

namespace fs = std::filesystem;

fs::path source_dir() {
  const char* s = std::getenv("SEPAR_SOURCE_DIR");
  // getenv gives null for an unset variable, from which no path may be built; an empty path
  // carries that to the tests.
  return s ? fs::path(s) : fs::path();
}

TEST(layering, every_include_of_the_tree_follows_the_layout_table) {
  const fs::path src = source_dir();
  ASSERT_FALSE(src.empty()) << "SEPAR_SOURCE_DIR is not set";
  const auto findings = check_layers(src, src / "docs" / "layout.md");
  EXPECT_TRUE(findings.empty()) << describe(findings);
}

// Each planted fault of the fixture tree, by file, line and rule, and nothing besides: the clean
// includes around them (same module, allowed arrows, comments, the engine's own libraries, the
// server's SQLite) stay silent.
TEST(layering, planted_faults_are_reported_where_they_stand) {
  const fs::path src = source_dir();
  ASSERT_FALSE(src.empty()) << "SEPAR_SOURCE_DIR is not set";
  const fs::path fixture = src / "tests" / "layout" / "fixture";
  using where = std::tuple<std::string, int, std::string>;
  const std::vector<where> expected = {
      {"layout.md", 10, "table"},
      {"engine/core/log.cpp", 3, "engine-only"},
      {"game/battle/hud/view.cpp", 2, "private-header"},
      {"game/battle/level/director.cpp", 3, "external-header"},
      {"game/battle/level/director.cpp", 4, "battle-menu"},
      {"game/battle/level/director.cpp", 5, "battle-network"},
      {"game/battle/level/director.cpp", 6, "not-in-table"},
      {"game/battle/level/director.cpp", 8, "external-header"},
      {"game/data/store.hpp", 3, "data-online"},
      {"game/startup/check.cpp", 0, "no-module"},
      {"protocol/wire.hpp", 5, "protocol-only"},
      {"server/main.cpp", 3, "not-in-table"},
      {"tools/bot/main.cpp", 1, "private-header"},
      {"tools/bot/main.cpp", 2, "no-module"},
  };
  const auto findings = check_layers(fixture, fixture / "layout.md");
  std::vector<where> got;
  // The message text is left out of the comparison, so rewording a finding does not break the
  // test.
  for (const finding& f : findings) got.emplace_back(f.file, f.line, f.rule);
  EXPECT_EQ(got, expected) << describe(findings);
}

}  // namespace
}  // namespace separ::layout
