// The bot plays the real game: a short campaign from a fresh profile, twice with one seed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

struct temp_dir : separ_test::temp_dir {
  temp_dir() : separ_test::temp_dir("bot-test") {}
};

std::vector<nlohmann::json> runs_of(const fs::path& file) {
  std::vector<nlohmann::json> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    auto j = nlohmann::json::parse(line);
    j.erase("wall_seconds");
    out.push_back(j);
  }
  return out;
}

int run_bot(const std::string& args) {
  return std::system((std::string(SEPAR_BOT) + " " + args + " 2>/dev/null").c_str());
}

}  // namespace

TEST(bot_campaign, first_levels_are_won_through_the_hud_and_a_seed_replays) {
  temp_dir d;
  const auto table = d.path / "table.md";
  const std::string common = "--levels 0-1 --seeds 1 --attempts 2 --jobs 1 --out " + table.string();
  ASSERT_EQ(run_bot(common + " --runs " + (d.path / "a.jsonl").string()), 0);
  ASSERT_EQ(run_bot(common + " --runs " + (d.path / "b.jsonl").string()), 0);

  const auto a = runs_of(d.path / "a.jsonl"), b = runs_of(d.path / "b.jsonl");
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b) << "the same seed gives the same campaign";
  bool won_first = false;
  for (const auto& r : a) {
    EXPECT_TRUE(r["ended"].get<bool>()) << r.dump();
    EXPECT_GT(r["missiles"].get<int>(), 0) << "it fired through the launchers: " << r.dump();
    if (r["level"] == 0 && r["won"].get<bool>() && r["stars"].get<int>() >= 1) won_first = true;
  }
  EXPECT_TRUE(won_first);

  std::ifstream in(table);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("| 0 | normal |"), std::string::npos) << text.str();
}

TEST(bot_campaign, help_and_a_bare_call_print_the_usage_and_start_nothing) {
  struct row {
    const char* args;
    int exit;
    bool usage_on_stdout;  // else on standard error
  };
  const row rows[] = {
      {"--help", 0, true},
      {"-h", 0, true},
      {"", 2, false},
      {"--levels", 2, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.args);
    temp_dir d;
    // A run that started a campaign would be stopped here, long before it finished.
    const std::string cmd = "timeout -s KILL 20 " + std::string(SEPAR_BOT) + " " + r.args + " >" +
                            (d.path / "out").string() + " 2>" + (d.path / "err").string();
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), r.exit);
    auto text = [&](const char* name) {
      std::ifstream in(d.path / name);
      std::stringstream ss;
      ss << in.rdbuf();
      return ss.str();
    };
    const std::string usage_text = text(r.usage_on_stdout ? "out" : "err");
    EXPECT_NE(usage_text.find("usage: separ-bot --levels A-B"), std::string::npos) << usage_text;
    EXPECT_NE(usage_text.find("--help"), std::string::npos) << usage_text;
    if (!r.usage_on_stdout) {
      EXPECT_EQ(text("out"), "") << "no table";
    }
  }
}

TEST(bot_campaign, bad_command_lines_are_refused) {
  EXPECT_NE(run_bot("--levels 5-2"), 0);
  EXPECT_NE(run_bot("--seeds 0"), 0);
  EXPECT_NE(run_bot("--fly 1"), 0);
}
