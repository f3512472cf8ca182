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

bool passed(const attempt_result& r) { return r.won && r.stars >= 1; }
}  // namespace

nlohmann::json to_json(const attempt_result& r) {
  return {{"level", r.level},         {"seed", r.seed},       {"attempt", r.attempt},   {"mode", r.mode},
          {"won", r.won},             {"ended", r.ended},     {"stars", r.stars},       {"crossings", r.crossings},
          {"money", r.money},         {"missiles", r.missiles}, {"shots", r.shots},     {"time_left", r.time_left},
          {"game_seconds", r.game_seconds}, {"wall_seconds", r.wall_seconds}, {"all_stars", r.all_stars},
          {"bank", r.bank}};
}

attempt_result from_json(const nlohmann::json& j) {
  attempt_result r;
  r.level = j.value("level", 0), r.seed = j.value("seed", 0), r.attempt = j.value("attempt", 0);
  r.mode = j.value("mode", 0), r.won = j.value("won", false), r.ended = j.value("ended", false);
  r.stars = j.value("stars", 0), r.crossings = j.value("crossings", 0), r.money = j.value("money", 0);
  r.missiles = j.value("missiles", 0), r.shots = j.value("shots", 0), r.time_left = j.value("time_left", 0.0);
  r.game_seconds = j.value("game_seconds", 0.0), r.wall_seconds = j.value("wall_seconds", 0.0);
  r.all_stars = j.value("all_stars", 0), r.bank = j.value("bank", 0);
  return r;
}

std::vector<int> failed_levels(const std::vector<attempt_result>& runs, int first, int last) {
  std::vector<int> out;
  for (int l = first; l <= last; ++l)
    if (std::none_of(runs.begin(), runs.end(), [l](const attempt_result& r) { return r.level == l && passed(r); }))
      out.push_back(l);
  return out;
}

std::string balance_table(const std::vector<attempt_result>& runs, int first, int last, int seeds) {
  std::string t =
      "| level | mode | tries | win rate | first-try wins | stars (mean, min) | crossings | money | missiles | "
      "time left | star total | money after | verdict |\n"
      "|---:|---|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|---|\n";
  double wall = 0, game = 0;
  int tries_all = 0;
  for (int l = first; l <= last; ++l) {
    std::vector<const attempt_result*> rs;
    for (const auto& r : runs)
      if (r.level == l) rs.push_back(&r);
    if (rs.empty()) continue;
    int wins = 0, first_wins = 0, crossings = 0, money = 0, missiles = 0, mode = rs.front()->mode;
    double time_left = 0, total_stars = 0, bank = 0;
    std::map<int, const attempt_result*> last_of_seed;
    for (const auto* r : rs) {
      wins += r->won ? 1 : 0;
      first_wins += r->won && r->attempt == 1 ? 1 : 0;
      crossings += r->crossings, money += r->money, missiles += r->missiles;
      if (r->won) time_left += r->time_left;
      wall += r->wall_seconds, game += r->game_seconds;
      auto& slot = last_of_seed[r->seed];
      if (!slot || r->attempt > slot->attempt) slot = r;
    }
    tries_all += int(rs.size());
    int min_stars = 3;
    double stars = 0;
    for (const auto& [seed, r] : last_of_seed) {
      stars += r->stars;
      min_stars = std::min(min_stars, r->stars);
      total_stars += r->all_stars;
      bank += r->bank;
    }
    const double n = double(rs.size()), s = double(last_of_seed.size());
    const bool ok = std::any_of(rs.begin(), rs.end(), [](const attempt_result* r) { return passed(*r); });
    t += "| " + std::to_string(l) + " | " + mode_name(mode) + " | " + std::to_string(rs.size()) + " | " +
         fixed(wins / n, 2) + " | " + std::to_string(first_wins) + "/" + std::to_string(last_of_seed.size()) + " | " +
         fixed(stars / s, 1) + ", " + std::to_string(min_stars) + " | " + fixed(crossings / n, 1) + " | " +
         fixed(money / n, 0) + " | " + fixed(missiles / n, 0) + " | " + (wins ? fixed(time_left / wins, 0) : "-") +
         " | " + fixed(total_stars / s, 0) + " | " + fixed(bank / s, 0) + " | " + (ok ? "passed" : "**not passed**") +
         " |\n";
  }
  const auto failed = failed_levels(runs, first, last);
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
  return t;
}

}  // namespace bot
