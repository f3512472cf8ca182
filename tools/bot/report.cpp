/*
 * Carries tries between processes as JSON and sums them into the balance table in Markdown. Each
 * campaign process writes its tries through to_json; the parent reads them back with from_json and
 * hands the whole list to balance_table. That calls sum_level once per level and hand, prints one
 * row per level played, and closes with totals and the levels not passed. The functions share no
 * state, so a table depends only on its arguments.
 */
#include "tools/bot/report.hpp"

#include <algorithm>
#include <cstdio>
#include <map>

namespace bot {

namespace {
const char* mode_name(int m) {
  static const char* names[] = {"normal", "commander", "score", "special", "night", "sea", "victory", "noend"};
  return m >= 0 && m < 8 ? names[m] : "?";
}

std::string fixed(double v, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

// A win alone is not enough: play_level also sets won when the level was merely left, so a star in
// the profile must back it up.
bool passed(const attempt_result& r) { return r.won && r.stars >= 1; }
}  // namespace

nlohmann::json to_json(const attempt_result& r) {
  return {{"level", r.level},         {"seed", r.seed},       {"attempt", r.attempt},   {"mode", r.mode},
          {"won", r.won},             {"ended", r.ended},     {"stars", r.stars},       {"crossings", r.crossings},
          {"money", r.money},         {"missiles", r.missiles}, {"shots", r.shots},     {"time_left", r.time_left},
          {"game_seconds", r.game_seconds}, {"wall_seconds", r.wall_seconds}, {"all_stars", r.all_stars},
          {"bank", r.bank}, {"handicap", r.handicap}};
}

// The keys must match those of to_json. A missing key falls back to the given default, but a value
// of the wrong type throws.
attempt_result from_json(const nlohmann::json& j) {
  attempt_result r;
  r.level = j.value("level", 0), r.seed = j.value("seed", 0), r.attempt = j.value("attempt", 0);
  r.mode = j.value("mode", 0), r.won = j.value("won", false), r.ended = j.value("ended", false);
  r.stars = j.value("stars", 0), r.crossings = j.value("crossings", 0), r.money = j.value("money", 0);
  // The type of the default sets the type read: 0 instead of 0.0 would cut time_left to whole
  // seconds.
  r.missiles = j.value("missiles", 0), r.shots = j.value("shots", 0), r.time_left = j.value("time_left", 0.0);
  r.game_seconds = j.value("game_seconds", 0.0), r.wall_seconds = j.value("wall_seconds", 0.0);
  r.all_stars = j.value("all_stars", 0), r.bank = j.value("bank", 0);
  r.handicap = j.value("handicap", std::string("none"));
  return r;
}

// A level without a single try is listed too. Hands are not told apart here, so the caller filters
// the runs first.
std::vector<int> failed_levels(const std::vector<attempt_result>& runs, int first, int last) {
  std::vector<int> out;
  for (int l = first; l <= last; ++l)
    if (std::none_of(runs.begin(), runs.end(), [l](const attempt_result& r) { return r.level == l && passed(r); }))
      out.push_back(l);
  return out;
}

namespace {

// One level's tries with one hand, summed up.
struct level_sum {
  int tries = 0, wins = 0, first_wins = 0, crossings = 0, money = 0, missiles = 0, mode = 0;
  int seeds = 0, min_stars = 3;
  double time_left = 0, stars = 0, star_total = 0, bank = 0, wall = 0, game = 0;
  bool passed = false;
  // Every seed won at the first try with at least two stars.
  bool clean = true;
};

// Works in two passes: sums over every try, then over each seed's last try. Say seed 1 loses, then
// wins with 2 stars, and seed 2 wins at once with 3: tries is 3, wins 2, first_wins 1, stars 5 and
// min_stars 2, and clean is false because of seed 1's first try.
level_sum sum_level(const std::vector<attempt_result>& runs, int level, const std::string& hand) {
  level_sum s;
  std::map<int, const attempt_result*> last_of_seed;
  for (const auto& r : runs) {
    if (r.level != level || r.handicap != hand) continue;
    if (s.tries++ == 0) s.mode = r.mode;
    s.wins += r.won ? 1 : 0;
    s.first_wins += r.won && r.attempt == 1 ? 1 : 0;
    s.crossings += r.crossings, s.money += r.money, s.missiles += r.missiles;
    // Only wins add their time, so the table divides this sum by wins, not tries.
    if (r.won) s.time_left += r.time_left;
    s.wall += r.wall_seconds, s.game += r.game_seconds;
    s.passed |= passed(r);
    if (r.attempt == 1) s.clean &= r.won && r.stars >= 2;
    // A new seed starts with a null slot. The pointers lead into runs, and comparing attempts
    // makes the order of the runs irrelevant.
    auto& slot = last_of_seed[r.seed];
    if (!slot || r.attempt > slot->attempt) slot = &r;
  }
  for (const auto& [seed, r] : last_of_seed) {
    s.stars += r->stars;
    s.min_stars = std::min(s.min_stars, r->stars);
    // The star total and the bank are standings after a try, not gains from it, so adding them up
    // over all tries would count them repeatedly.
    s.star_total += r->all_stars;
    s.bank += r->bank;
  }
  s.seeds = int(last_of_seed.size());
  // Without any try clean would keep its initial true.
  s.clean &= s.seeds > 0;
  return s;
}

std::string stars_of(const level_sum& s) { return fixed(s.stars / std::max(s.seeds, 1), 1) + ", " + std::to_string(s.min_stars); }

// "0-4, 6, 9-11": the levels, with runs of neighbours joined.
std::string ranges(const std::vector<int>& levels) {
  std::string out;
  // Needs ascending levels without duplicates. For 0, 1, 2, 6 the inner loop moves j to 2, giving
  // "0-2", and the next round starts at 6.
  for (size_t i = 0; i < levels.size();) {
    size_t j = i;
    while (j + 1 < levels.size() && levels[j + 1] == levels[j] + 1) ++j;
    if (!out.empty()) out += ", ";
    out += std::to_string(levels[i]) + (j > i ? "-" + std::to_string(levels[j]) : "");
    i = j + 1;
  }
  return out.empty() ? "none" : out;
}

}  // namespace

std::string balance_table(const std::vector<attempt_result>& runs, int first, int last, int seeds,
                          const std::vector<std::string>& hands) {
  const std::string main_hand = hands.empty() ? "none" : hands.front();
  std::string t =
      "| level | mode | tries | win rate | first-try wins | stars (mean, min) | crossings | money | missiles | "
      "time left | star total | money after | verdict |";
  std::string rule = "|---:|---|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|---|";
  // These columns must come in the same order as the cells appended to each row below.
  for (size_t h = 1; h < hands.size(); ++h) {
    t += " first-try wins, " + hands[h] + " | stars, " + hands[h] + " |";
    rule += "---:|---|";
  }
  t += "\n" + rule + "\n";
  double wall = 0, game = 0;
  int tries_all = 0;
  std::vector<std::vector<int>> clean(hands.size());
  std::vector<int> tries_of(hands.size(), 0);
  for (int l = first; l <= last; ++l) {
    const level_sum s = sum_level(runs, l, main_hand);
    // Also keeps the divisors below, tries and seeds, above zero.
    if (s.tries == 0) continue;
    wall += s.wall, game += s.game, tries_all += s.tries;
    const double n = double(s.tries), seeds_seen = double(s.seeds);
    // Rates and means here are per try, except stars, star total and money after, which are per
    // seed: 5 wins in 7 tries over 5 seeds show 0.71.
    t += "| " + std::to_string(l) + " | " + mode_name(s.mode) + " | " + std::to_string(s.tries) + " | " +
         fixed(s.wins / n, 2) + " | " + std::to_string(s.first_wins) + "/" + std::to_string(s.seeds) + " | " +
         stars_of(s) + " | " + fixed(s.crossings / n, 1) + " | " + fixed(s.money / n, 0) + " | " +
         fixed(s.missiles / n, 0) + " | " + (s.wins ? fixed(s.time_left / s.wins, 0) : "-") + " | " +
         fixed(s.star_total / seeds_seen, 0) + " | " + fixed(s.bank / seeds_seen, 0) + " | " +
         (s.passed ? "passed" : "**not passed**") + " |";
    for (size_t h = 1; h < hands.size(); ++h) {
      const level_sum o = sum_level(runs, l, hands[h]);
      tries_of[h] += o.tries;
      if (o.clean) clean[h].push_back(l);
      t += o.tries == 0 ? " - | - |"
                        : " " + std::to_string(o.first_wins) + "/" + std::to_string(o.seeds) + " | " + stars_of(o) + " |";
    }
    t += "\n";
  }
  std::vector<attempt_result> main_runs;
  for (const auto& r : runs)
    if (r.handicap == main_hand) main_runs.push_back(r);
  const auto failed = failed_levels(main_runs, first, last);
  // Covers the main hand only. Wall time is added up over all tries, so it can exceed the time
  // that really passed when campaigns run side by side.
  t += "\n" + std::to_string(tries_all) + " tries over " + std::to_string(seeds) + " seeds; " +
       fixed(game, 0) + " s of game time in " + fixed(wall, 1) + " s of wall time (" +
       fixed(wall > 0 ? game / wall : 0, 0) + " times real time).\n";
  if (failed.empty()) {
    t += "Every level was passed.\n";
  } else {
    t += "Not passed:";
    for (int l : failed) t += " " + std::to_string(l);
    t += "\n";
  }
  for (size_t h = 1; h < hands.size(); ++h)
    t += "With the " + hands[h] + " hand, " + std::to_string(tries_of[h]) +
         " tries; every seed won at the first try with at least two stars: levels " + ranges(clean[h]) + ".\n";
  return t;
}

}  // namespace bot
