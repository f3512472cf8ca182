// separ-bot: plays the levels of the default catalogue as a player would and prints the
// balance table.
//
//   separ-bot --levels 0-59 --seeds 5 [--attempts 3] [--jobs N] [--out FILE] [--runs FILE]
//             [--work DIR] [--events DIR: one event log per try] [--handicap none,player]
//             (--help: the options)
//
// Each seed is one player's campaign from a fresh profile, played in a process of its own, so
// seeds run side by side and a seed's results never depend on another's.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/bot/campaign.hpp"
#include "tools/bot/report.hpp"

namespace {

struct args {
  int first = 0, last = 59, seeds = 5, attempts = 3, jobs = 0;
  std::string out, runs;
  std::filesystem::path work, events;
  std::vector<bot::handicap> hands{bot::handicap{}};
  bool help = false;
};

const char* const usage =
    "usage: separ-bot --levels A-B --seeds N [--attempts K] [--jobs J] [--out FILE] [--runs FILE]\n"
    "                 [--work DIR] [--events DIR] [--handicap H[,H...]]\n"
    "  --levels A-B   the levels reported; a campaign always starts at level 0 (default 0-59)\n"
    "  --seeds N      campaigns, seeds 1 to N, each a player from a fresh profile (default 5)\n"
    "  --attempts K   tries per level before the campaign moves on (default 3)\n"
    "  --jobs J       campaigns played side by side (default: one per processor)\n"
    "  --out FILE     the balance table (default: standard output)\n"
    "  --runs FILE    every try as one JSON object per line\n"
    "  --work DIR     where the campaigns keep their profiles (default: a temporary folder)\n"
    "  --events DIR   one event log per try\n"
    "  --handicap H   the hand the bot plays with: none (default) or player; with a list, the\n"
    "                 campaigns are played with each, the first fills the table and the others\n"
    "                 add their first-try wins and stars\n"
    "  --help         this text\n";

bool parse(int argc, char** argv, args& a, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string k = argv[i];
    if (k == "--help" || k == "-h") {
      a.help = true;
      continue;
    }
    if (i + 1 >= argc) {
      error = k + " needs a value";
      return false;
    }
    const std::string v = argv[++i];
    try {
      if (k == "--levels") {
        const auto dash = v.find('-');
        a.first = std::stoi(v.substr(0, dash));
        a.last = dash == std::string::npos ? a.first : std::stoi(v.substr(dash + 1));
      } else if (k == "--seeds") {
        a.seeds = std::stoi(v);
      } else if (k == "--attempts") {
        a.attempts = std::stoi(v);
      } else if (k == "--jobs") {
        a.jobs = std::stoi(v);
      } else if (k == "--out") {
        a.out = v;
      } else if (k == "--runs") {
        a.runs = v;
      } else if (k == "--events") {
        a.events = v;
      } else if (k == "--work") {
        a.work = v;
      } else if (k == "--handicap") {
        a.hands.clear();
        for (size_t at = 0; at <= v.size();) {
          const size_t comma = std::min(v.find(',', at), v.size());
          const auto h = bot::handicap_named(v.substr(at, comma - at));
          if (!h) throw std::invalid_argument("handicap");
          a.hands.push_back(*h);
          at = comma + 1;
        }
      } else {
        error = "unknown option " + k;
        return false;
      }
    } catch (const std::exception&) {
      error = "bad value for " + k + ": " + v;
      return false;
    }
  }
  if (a.first < 0 || a.last < a.first || a.seeds < 1 || a.attempts < 1) {
    error = "--levels A-B with 0 <= A <= B, --seeds and --attempts at least 1";
    return false;
  }
  return true;
}

// One seed's campaign in this process; its attempts as JSON lines in `file`.
int run_seed(const args& a, int seed, const bot::handicap& hand, const std::filesystem::path& file) {
  std::ofstream out(file);
  bot::campaign_options o;
  o.first_level = a.first;
  o.last_level = a.last;
  o.seed = seed;
  o.attempts = a.attempts;
  o.work_dir = a.work;
  o.events_dir = a.events;
  o.handicap = hand;
  o.on_attempt = [&](const bot::attempt_result& r) {
    out << bot::to_json(r).dump() << '\n';
    out.flush();
    std::fprintf(stderr, "seed %d level %d try %d: %s, %d stars, %d crossings, %.2f s\n", r.seed, r.level, r.attempt,
                 r.won ? "won" : (r.ended ? "lost" : "no verdict"), r.stars, r.crossings, r.wall_seconds);
  };
  std::string error;
  if (!bot::run_campaign(o, error)) {
    std::fprintf(stderr, "separ-bot: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  args a;
  std::string error;
  // With nothing to go on, the whole five-seed campaign would start, taking minutes and every
  // processor: someone who typed the bare name more likely wanted to see how to call it.
  if (argc < 2) {
    std::fputs(usage, stderr);
    return 2;
  }
  if (!parse(argc, argv, a, error)) {
    std::fprintf(stderr, "separ-bot: %s\n%s", error.c_str(), usage);
    return 2;
  }
  if (a.help) {
    std::fputs(usage, stdout);
    return 0;
  }
  // The balance is measured offline, at the slower fuel rate a player without a connection
  // gets, and no run depends on what the network answers: the battle's probe has nowhere to go.
  for (const char* name : {"SEPAR_PROBE_ADDRESS", "SEPAR_SERVER_SITE_ADDRESS", "SEPAR_SERVER_BASE_ADDRESS"})
    setenv(name, "", 1);
  const bool own_work = a.work.empty();
  if (own_work) a.work = std::filesystem::temp_directory_path() / ("separ-bot-" + std::to_string(getpid()));
  std::filesystem::create_directories(a.work);
  if (!a.events.empty()) std::filesystem::create_directories(a.events);
  const int jobs = a.jobs > 0 ? a.jobs : std::max(1, int(sysconf(_SC_NPROCESSORS_ONLN)));

  // One campaign per seed and hand, numbered from 1: seeds first, hand after hand.
  const int campaigns = a.seeds * int(a.hands.size());
  auto hand_of = [&](int c) { return a.hands[size_t((c - 1) / a.seeds)]; };
  auto seed_of = [&](int c) { return (c - 1) % a.seeds + 1; };
  std::map<pid_t, int> running;
  int next = 1, failed = 0;
  auto file_of = [&](int c) {
    return a.work / ("seed-" + std::to_string(seed_of(c)) + "-" + hand_of(c).name + ".jsonl");
  };
  while (next <= campaigns || !running.empty()) {
    while (next <= campaigns && int(running.size()) < jobs) {
      std::fflush(nullptr);
      const pid_t pid = fork();
      if (pid < 0) {
        std::perror("separ-bot: fork");
        return 1;
      }
      if (pid == 0) _exit(run_seed(a, seed_of(next), hand_of(next), file_of(next)));
      running[pid] = next++;
    }
    int status = 0;
    const pid_t done = wait(&status);
    if (done < 0) break;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "separ-bot: seed %d (%s) failed\n", seed_of(running[done]),
                   hand_of(running[done]).name.c_str());
      ++failed;
    }
    running.erase(done);
  }

  std::vector<bot::attempt_result> all;
  std::vector<std::string> hand_names;
  for (const auto& h : a.hands) hand_names.push_back(h.name);
  for (int c = 1; c <= campaigns; ++c) {
    std::ifstream in(file_of(c));
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) all.push_back(bot::from_json(nlohmann::json::parse(line)));
  }
  const std::string table = bot::balance_table(all, a.first, a.last, a.seeds, hand_names);
  if (a.out.empty()) {
    std::fputs(table.c_str(), stdout);
  } else {
    std::ofstream(a.out) << table;
  }
  if (!a.runs.empty()) {
    std::ofstream runs(a.runs);
    for (const auto& r : all) runs << bot::to_json(r).dump() << '\n';
  }
  std::error_code ec;
  if (own_work) std::filesystem::remove_all(a.work, ec);
  return failed == 0 ? 0 : 1;
}
