#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/scenario.hpp"
#include "engine/prefs/pref_store.hpp"
#include "game/app/options.hpp"

#include "tests/support/temp_dir.hpp"
#include "tests/support/wait_for.hpp"
#include "tests/support/xvfb.hpp"

namespace fs = std::filesystem;
using separ_test::wait_for;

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

// Mesa allocates once per process and its driver is unloaded before exit, so a sanitizer build
// reports those allocations as leaks from an unknown module: a run that draws keeps every memory
// check but the leak report.
std::string asan_options_for_drawing() {
  const char* now = std::getenv("ASAN_OPTIONS");
  return std::string(now && *now ? std::string(now) + ":" : "") + "detect_leaks=0";
}

// A run that must end by itself is killed after two minutes, so that one that does not fails
// the test instead of holding it. The exit status; standard output and error into `output`.
int run_separ_bounded(const std::string& args, std::string* output = nullptr, bool draws = false) {
  const std::string cmd = (draws ? "ASAN_OPTIONS='" + asan_options_for_drawing() + "' " : std::string()) +
                          "timeout -s KILL 120 " + std::string(SEPAR_BINARY) + " " + args + " 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int status = pclose(p);
  if (output) *output = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<nlohmann::json> events_of(const fs::path& file) {
  std::vector<nlohmann::json> out;
  std::istringstream lines(read_all(file));
  for (std::string line; std::getline(lines, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}

const nlohmann::json* find_event(const std::vector<nlohmann::json>& events, const std::string& ev) {
  for (const auto& e : events)
    if (e["ev"] == ev) return &e;
  return nullptr;
}

// Starts separ with `args`, its output thrown away; with a display, in a window there, its user
// data (a server it starts) under `data_home`.
pid_t start_separ(const std::vector<std::string>& args, const std::string& display, const fs::path& data_home) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (!display.empty()) {
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("ASAN_OPTIONS", asan_options_for_drawing().c_str(), 1);
  }
  std::freopen("/dev/null", "w", stdout);
  std::freopen("/dev/null", "w", stderr);
  std::vector<char*> argv{const_cast<char*>(SEPAR_BINARY)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(SEPAR_BINARY, argv.data());
  _exit(127);
}

// The wait status, or nothing (and the run killed) when it did not end within `seconds`.
std::optional<int> wait_exit(pid_t pid, double seconds) {
  int status = 0;
  if (wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds)) return status;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return std::nullopt;
}

// Runs separ until the start-up scene is built (the event shows in the file while it runs),
// sends `sig` and checks how the run ended: cleanly, with the profile written, for a stop
// signal; with every line written so far kept for a kill.
void stop_a_run_with(int sig, const std::string& display) {
  SCOPED_TRACE(strsignal(sig));
  temp_dir dir;
  const fs::path events = dir.path / "e.jsonl";
  std::vector<std::string> args{"--seed", "4", "--profile", (dir.path / "p.db").string(), "--events", events.string()};
  // Headless at start-up, with no scenario: nothing but a signal ends it.
  if (display.empty()) args.push_back("--headless");
  const pid_t pid = start_separ(args, display, dir.path / "data");
  ASSERT_GT(pid, 0);
  const bool built = wait_for([&] { return read_all(events).find("\"loaded\":true") != std::string::npos; }, 60);
  kill(pid, sig);
  const auto status = wait_exit(pid, 60);
  ASSERT_TRUE(built) << "no scene event reached the file while the run went on";
  ASSERT_TRUE(status) << "the run did not end after the signal";
  const auto lines = events_of(events);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front()["ev"], "run");
  if (sig == SIGKILL) {
    EXPECT_TRUE(WIFSIGNALED(*status));
    EXPECT_TRUE(find_event(lines, "scene")) << "the lines before the kill are kept";
    return;
  }
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_EQ(lines.back()["ev"], "quit");
  EXPECT_EQ(lines.back().value("signal", ""), sig == SIGTERM ? "SIGTERM" : "SIGINT");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2]["ev"], "flush") << "the profile is written before the end";
  EXPECT_TRUE(lines[lines.size() - 2]["ok"].get<bool>());
  EXPECT_TRUE(fs::exists(dir.path / "p.db"));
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

TEST(program, a_headless_run_ends_with_its_scenario_or_after_its_match_unless_given_a_length) {
  temp_dir dir;
  const fs::path three_seconds = dir.path / "three-seconds.json";
  { std::ofstream(three_seconds) << R"({"name": "three seconds", "battle": 0, "steps": [{"step": "wait", "seconds": 3}]})"; }
  constexpr double frame = 1.0 / 60.0;
  struct row {
    std::string args;
    double end;  // game time of the last event; < 0: this long after the match_end event
  };
  const row rows[] = {
      {"--battle 0", -2},                          // level 0 left to itself is lost after a minute or so
      {"--battle 0 --seconds 80", 80},             // a length is kept, past the match end
      {"--battle 0 --seconds 4", 4},               // and before it
      {"--script " + three_seconds.string(), 3 + frame},  // the scenario ends it, in its own next frame
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.args);
    const fs::path events = dir.path / ("e" + std::to_string(n) + ".jsonl");
    const fs::path profile = dir.path / ("p" + std::to_string(n++) + ".db");
    ASSERT_EQ(run_separ_bounded("--headless --seed 2 --profile " + profile.string() + " --events " + events.string() +
                                " " + r.args),
              0);
    const auto lines = events_of(events);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["ev"], "quit");
    const double last = lines.back()["t"];
    const auto* end = find_event(lines, "match_end");
    if (r.end < 0) {
      ASSERT_TRUE(end) << "the match did not end";
      EXPECT_NEAR(last, (*end)["t"].get<double>() - r.end, frame + 1e-6);
    } else {
      EXPECT_NEAR(last, r.end, 1e-6);
      if (r.end < 60) {
        EXPECT_FALSE(end);
      }
    }
  }
}

TEST(program, a_stop_signal_ends_a_headless_run_cleanly_and_a_killed_one_keeps_its_lines) {
  for (int sig : {SIGTERM, SIGINT, SIGKILL}) stop_a_run_with(sig, "");
}

TEST(program, a_stop_signal_ends_a_windowed_run_cleanly) {
  auto x = separ_test::xvfb_server::start("1280x720x24");
  if (!x) GTEST_SKIP() << "Xvfb is not installed or would not start";
  for (int sig : {SIGTERM, SIGINT}) stop_a_run_with(sig, x->display());
}

TEST(program, a_headless_benchmark_draws_its_frames_offscreen) {
  temp_dir dir;
  const fs::path events = dir.path / "e.jsonl";
  std::string out;
  const int rc = run_separ_bounded("--headless --battle 0 --seed 1 --benchmark 0.25 --profile " +
                                       (dir.path / "p.db").string() + " --events " + events.string(),
                                   &out, true);
  if (rc != 0 && out.find("no window") != std::string::npos) GTEST_SKIP() << "no offscreen GL here: " << out;
  ASSERT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("frames per second at 1280x720, drawn offscreen"), std::string::npos) << out;
  const auto lines = events_of(events);
  const auto* b = find_event(lines, "benchmark");
  ASSERT_TRUE(b) << out;
  EXPECT_EQ((*b)["drawn"], "offscreen");
  EXPECT_EQ((*b)["frames"], 15) << "a quarter of a second of fixed-time frames";
}

TEST(program, a_scenario_starts_the_level_it_names_unless_the_command_line_names_one) {
  temp_dir dir;
  struct row {
    const char* battle_member;  // the scenario's "battle" value, or nothing
    const char* args;
    int exit;
    int level;  // the level played, -1: no battle (the run starts at start-up)
  };
  const row rows[] = {
      {"3", "", 0, 3},
      {"3", "--battle 5", 0, 5},
      {nullptr, "--battle 5", 0, 5},
      {nullptr, "", 0, -1},
      {"\"three\"", "", 1, -1},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.battle_member ? r.battle_member : "(none)") + " " + r.args);
    const std::string id = std::to_string(n++);
    const fs::path script = dir.path / ("s" + id + ".json"), profile = dir.path / ("p" + id + ".db"),
                   events = dir.path / ("e" + id + ".jsonl");
    {
      std::ofstream f(script);
      f << R"({"name": "half a second", )";
      if (r.battle_member) f << R"("battle": )" << r.battle_member << ", ";
      f << R"("steps": [{"step": "wait", "seconds": 0.5}]})";
    }
    ASSERT_EQ(run_separ_bounded("--headless --seed 5 --script " + script.string() + " --profile " + profile.string() +
                                " --events " + events.string() + " " + r.args),
              r.exit);
    if (r.exit != 0) continue;
    bool battle = false;
    for (const auto& e : events_of(events))
      if (e["ev"] == "scene" && e["name"] == "battle" && e["loaded"] == true) battle = true;
    EXPECT_EQ(battle, r.level >= 0);
    if (r.level >= 0) {
      engine::pref_store store(profile);
      EXPECT_EQ(store.get_int("myselectedlvl"), r.level);
    }
  }
}

TEST(scenarios, those_written_for_one_level_name_it) {
  struct row {
    const char* file;
    int battle;
  };
  const row rows[] = {
      {"hold-level-0.json", 0},
      {"hold-level-11.json", 11},
      {"fire-at-level-0.json", 0},
      {"lose-level-0-and-retry.json", 0},
      {"idle-start-up.json", -1},
  };
  for (const auto& r : rows) {
    std::string error;
    auto f = engine::load_scenario(std::string(std::getenv("SEPAR_SOURCE_DIR")) + "/scenarios/" + r.file, error);
    ASSERT_TRUE(f) << error;
    EXPECT_EQ(f->battle, r.battle) << r.file;
  }
}

TEST(scenarios, fire_at_level_0_kills_two_jeeps_with_two_fajr_whatever_the_seed) {
  // Level 0's jeeps stop and go at random: a seed that makes them stop under a missile aimed
  // at where they were going must not cost the scenario its kills.
  const std::string script = std::string(std::getenv("SEPAR_SOURCE_DIR")) + "/scenarios/fire-at-level-0.json";
  temp_dir dir;
  for (int seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const fs::path events = dir.path / ("e" + std::to_string(seed) + ".jsonl");
    ASSERT_EQ(run_separ_bounded("--headless --seconds 60 --seed " + std::to_string(seed) + " --script " + script +
                                " --profile " + (dir.path / ("p" + std::to_string(seed) + ".db")).string() +
                                " --events " + events.string()),
              0);
    std::vector<std::string> launched;
    std::vector<int> hit_by_fajr, killed_by_fajr, paid;
    int refusals = 0;
    for (const auto& e : events_of(events)) {
      const std::string ev = e["ev"];
      if (ev == "script") EXPECT_NE(e.value("outcome", ""), "failed") << e.dump();
      if (ev == "launch") launched.push_back(e["kind"]);
      if (ev == "refusal") ++refusals;
      if (ev == "explosion" && e["kind"] == "fajr") hit_by_fajr.push_back(int(e["units"].size()));
      if (ev == "death" && e["source"] == "fajr") killed_by_fajr.push_back(e["unit"]);
      if (ev == "payout" && e["paid"] == true) paid.push_back(e["unit"]);
    }
    EXPECT_EQ(launched, (std::vector<std::string>{"fajr", "fajr", "oghab"}));
    EXPECT_EQ(hit_by_fajr, (std::vector<int>{1, 1})) << "each fajr's blast takes its jeep";
    ASSERT_EQ(killed_by_fajr.size(), 2u);
    EXPECT_NE(killed_by_fajr[0], killed_by_fajr[1]);
    EXPECT_EQ(paid, killed_by_fajr) << "both kills pay";
    EXPECT_EQ(refusals, 1) << "the last shot is let go over the cancel zone";
  }
}
