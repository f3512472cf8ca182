#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/prefs/pref_store.hpp"
#include "game/app/options.hpp"

#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

struct temp_dir : separ_test::temp_dir {
  temp_dir() : separ_test::temp_dir("app") {}
};

std::string read_all(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int run_separ(const std::string& args) {
  std::string cmd = std::string(SEPAR_BINARY) + " " + args + " 2>/dev/null";
  return std::system(cmd.c_str());
}

}  // namespace

TEST(options, command_lines) {
  struct row {
    std::vector<std::string> args;
    bool ok;
  };
  const row rows[] = {
      {{"--headless", "--seconds", "3", "--seed", "9", "--events", "-"}, true},
      {{"--profile", "/tmp/x.db", "--script", "s.json"}, true},
      {{"--seconds"}, false},
      {{"--seconds", "soon"}, false},
      {{"--seconds", "-1"}, false},
      {{"--seed", "-4"}, false},
      {{"--fly"}, false},
  };
  for (const auto& r : rows) {
    std::string error;
    auto o = game::parse_options(r.args, error);
    EXPECT_EQ(o.has_value(), r.ok) << r.args[0] << " " << error;
    if (!r.ok) {
      EXPECT_FALSE(error.empty());
    }
  }
  std::string error;
  auto o = game::parse_options({"--headless", "--seconds", "2.5", "--seed", "9"}, error);
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->headless);
  EXPECT_DOUBLE_EQ(o->seconds, 2.5);
  EXPECT_EQ(o->seed, 9u);
}

TEST(program, headless_run_loads_scene_zero_and_replays_with_the_same_seed) {
  temp_dir dir;
  // Each run starts from its own fresh profile: the same seed and the same starting state.
  auto args = [&](const char* events) {
    return "--headless --seconds 3 --seed 11 --profile " + (dir.path / (std::string(events) + ".db")).string() +
           " --events " + (dir.path / events).string();
  };
  ASSERT_EQ(run_separ(args("a.jsonl")), 0);
  ASSERT_EQ(run_separ(args("b.jsonl")), 0);
  std::string a = read_all(dir.path / "a.jsonl");
  EXPECT_EQ(a, read_all(dir.path / "b.jsonl"));

  bool scene_zero = false;
  double last_t = -1;
  std::istringstream lines(a);
  for (std::string line; std::getline(lines, line);) {
    auto e = nlohmann::json::parse(line);
    ASSERT_TRUE(e.contains("t") && e.contains("frame") && e.contains("ev")) << line;
    EXPECT_GE(e["t"].get<double>(), last_t);
    last_t = e["t"];
    if (e["ev"] == "scene" && e["index"] == 0 && e["loaded"] == true) scene_zero = true;
  }
  EXPECT_TRUE(scene_zero);
  EXPECT_NEAR(last_t, 3.0, 1e-6);
}

TEST(program, bad_command_line_and_unusable_profile_fail_cleanly) {
  temp_dir dir;
  EXPECT_NE(run_separ("--seconds"), 0);
  // A file that is not a profile store is left as it is, and the run refuses to start.
  fs::path junk = dir.path / "junk.db";
  { std::ofstream(junk) << "not a store, but maybe someone's data"; }
  EXPECT_NE(run_separ("--headless --seconds 1 --profile " + junk.string()), 0);
  EXPECT_EQ(read_all(junk), "not a store, but maybe someone's data");
}

TEST(program, a_scenario_plays_level_zero_to_a_win_and_the_profile_keeps_it) {
  temp_dir dir;
  const fs::path profile = dir.path / "p.db";
  const fs::path events = dir.path / "e.jsonl";
  const std::string script = std::string(std::getenv("SEPAR_SOURCE_DIR")) + "/scenarios/hold-level-0.json";
  ASSERT_EQ(run_separ("--headless --battle 0 --seed 3 --profile " + profile.string() + " --script " + script +
                      " --events " + events.string()),
            0);
  std::string result;
  int money = -1;
  std::istringstream lines(read_all(events));
  for (std::string line; std::getline(lines, line);) {
    auto e = nlohmann::json::parse(line);
    if (e["ev"] == "match_end") {
      result = e["result"];
      money = e["money"];
    }
  }
  EXPECT_EQ(result, "win");
  EXPECT_GT(money, 0);
  engine::pref_store store(profile);
  EXPECT_GE(store.get_int("lvlcanplay"), 1) << "the next level opened";
  EXPECT_GE(store.get_int("money"), money) << "the match money paid into the profile";
  EXPECT_GE(store.get_int("lvl0diamond"), 1) << "stars written";
}
