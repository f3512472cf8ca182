// The bot plays the real game: a short campaign from a fresh profile, twice with one seed, and
// page one with a new player's hand.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

// Fixes the label handed to the base class, so a test just writes temp_dir d. Each test, and each
// row of a table-driven one, makes its own, so output from one run is not read by another.
struct temp_dir : separ_test::temp_dir {
  temp_dir() : separ_test::temp_dir("bot-test") {}
};

// Reads one JSON object per line, in file order. The wall_seconds field is dropped because real
// time differs between two runs of one seed, and the tests compare whole objects. A file that
// cannot be opened gives an empty vector, so callers check the size or emptiness before relying on
// the contents.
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

// Returns the raw status from std::system, not a decoded exit code, so callers only compare it
// with 0. The arguments go through the shell unquoted: a path with a space in it would split.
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
  // Two empty lists would compare equal, so the replay check below means something only once there
  // are tries.
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b) << "the same seed gives the same campaign";
  bool won_first = false;
  for (const auto& r : a) {
    EXPECT_TRUE(r["ended"].get<bool>()) << r.dump();
    EXPECT_GT(r["missiles"].get<int>(), 0) << "it fired through the launchers: " << r.dump();
    // With two attempts allowed, a win on either try of level 0 is enough.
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
    // WEXITSTATUS has a meaning only for a process that exited by itself. A run killed by the
    // timeout ends either by signal or with 137, and neither fits a row's 0 or 2.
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

// In order: a range that runs backwards, no seeds at all, an unknown option, an unknown hand, and
// a list of hands whose trailing comma leaves an empty name.
TEST(bot_campaign, bad_command_lines_are_refused) {
  EXPECT_NE(run_bot("--levels 5-2"), 0);
  EXPECT_NE(run_bot("--seeds 0"), 0);
  EXPECT_NE(run_bot("--fly 1"), 0);
  EXPECT_NE(run_bot("--levels 0 --handicap clumsy"), 0);
  EXPECT_NE(run_bot("--levels 0 --handicap none,"), 0);
}

std::vector<nlohmann::json> events_of(const fs::path& file, const std::string& ev) {
  std::vector<nlohmann::json> out;
  std::ifstream in(file);
  // The object is not const, so looking up a missing "ev" yields null, which matches no name, and
  // the line is skipped.
  for (std::string line; std::getline(in, line);)
    if (auto j = nlohmann::json::parse(line); j["ev"] == ev) out.push_back(j);
  return out;
}

// Points are arrays of x, height and z. Index 1 is left out, so two points at different heights
// over the same spot are 0 apart.
float ground_distance(const nlohmann::json& a, const nlohmann::json& b) {
  return std::hypot(a[0].get<float>() - b[0].get<float>(), a[2].get<float>() - b[2].get<float>());
}

// A new player's hand: a first try at each level of page one must do, with stars to spare.
TEST(bot_campaign, a_new_players_hand_wins_the_first_page_at_the_first_try) {
  temp_dir d;
  const auto events = d.path / "events";
  ASSERT_EQ(run_bot("--levels 0-4 --seeds 2 --attempts 1 --jobs 2 --handicap player --out " + (d.path / "t.md").string() +
                    " --runs " + (d.path / "a.jsonl").string() + " --events " + events.string()),
            0);
  const auto runs = runs_of(d.path / "a.jsonl");
  // Five levels times two seeds times one attempt makes ten tries.
  ASSERT_EQ(runs.size(), 10u);
  for (const auto& r : runs) {
    EXPECT_EQ(r["handicap"], "player");
    EXPECT_TRUE(r["won"].get<bool>()) << r.dump();
    EXPECT_GE(r["stars"].get<int>(), 2) << r.dump();
  }

  // Each shot as the bot meant it against what the game launched: the press comes the reaction
  // time after the decision, the release after the drag, and the finger lands within the aim
  // error of the point meant.
  const float reaction = 0.6f, aim_error = 1.5f;
  int shots = 0, missed = 0;
  for (int level = 0; level <= 4; ++level) {
    const auto log = events / ("seed-1-player-level-" + std::to_string(level) + "-try-1.jsonl");
    std::ifstream in(log);
    // Holds the latest decision not yet paired with a launch. A newer bot_shot replaces it, and a
    // launch with nothing pending is skipped.
    std::optional<nlohmann::json> shot;
    for (std::string line; std::getline(in, line);) {
      const auto e = nlohmann::json::parse(line);
      if (e["ev"] == "bot_shot") shot = e;
      if (e["ev"] != "launch" || !shot) continue;
      const double meant = (*shot)["t"], press = (*shot)["press"], drag = (*shot)["drag"];
      // For example, a decision at 10.0 must give a press at 10.6; with a drag of 0.3 the launch
      // may then come no earlier than 10.9.
      EXPECT_NEAR(press - meant, reaction, 1e-6) << shot->dump();
      EXPECT_GT(drag, 0.05) << shot->dump();
      EXPECT_GE(e["t"].get<double>() + 1e-6, press + drag) << "released before the hand got there: " << e.dump();
      const auto& offset = (*shot)["offset"];
      EXPECT_LE(std::hypot(offset[0].get<float>(), offset[2].get<float>()), aim_error + 1e-4f) << shot->dump();
      // The plain rockets land where the finger let go; torpedoes and guided kinds go their own way.
      const std::string kind = e["kind"];
      // Searching backwards from position 0 can match only at the start, so this is a prefix test
      // and takes in every kind whose name begins this way.
      if (kind.rfind("oghab", 0) == 0 || kind.rfind("fajr", 0) == 0) {
        // A point meant at (10, 0, 20) with an offset of (0.9, 0, -0.4) should be launched at
        // (10.9, 0, 19.6).
        const nlohmann::json landed = {(*shot)["to"][0].get<float>() + offset[0].get<float>(), 0.f,
                                       (*shot)["to"][2].get<float>() + offset[2].get<float>()};
        EXPECT_LT(ground_distance(e["target"], landed), 0.2f) << e.dump() << " for " << shot->dump();
      }
      ++shots;
      // Misses spread evenly over a disc of radius 1.5 fall within 0.1 of its centre only about
      // 0.4% of the time, (0.1 / 1.5) squared, so asking for more than half leaves wide room.
      missed += ground_distance(offset, nlohmann::json{0.f, 0.f, 0.f}) > 0.1f ? 1 : 0;
      // Each decision is paired with one launch; further launches before the next bot_shot are not
      // measured against it.
      shot.reset();
    }
  }
  // A log that cannot be opened just gives no lines, so without this count the loop could pass
  // having checked nothing.
  EXPECT_GT(shots, 50);
  EXPECT_GT(missed, shots / 2) << "the finger rarely lands on the very point";

  // The same seed: the same tries and the same misses.
  const auto again = d.path / "again";
  ASSERT_EQ(run_bot("--levels 0-1 --seeds 1 --attempts 1 --jobs 1 --handicap player --out " + (d.path / "t2.md").string() +
                    " --runs " + (d.path / "b.jsonl").string() + " --events " + again.string()),
            0);
  // Picks the two tries the shorter campaign repeats. The first campaign ran with two jobs and
  // more levels and seeds, so equality also shows that neither changes how a seed plays out.
  std::vector<nlohmann::json> first_two;
  for (const auto& r : runs)
    if (r["seed"] == 1 && r["level"] <= 1) first_two.push_back(r);
  EXPECT_EQ(runs_of(d.path / "b.jsonl"), first_two);
  EXPECT_EQ(events_of(again / "seed-1-player-level-0-try-1.jsonl", "bot_shot"),
            events_of(events / "seed-1-player-level-0-try-1.jsonl", "bot_shot"));
}
