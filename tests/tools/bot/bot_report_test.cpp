// The balance table from the tries of campaigns played with more than one hand.
#include "tools/bot/report.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace bot {
namespace {

// Builds a finished try. Stars and crossings add up to 3, so a lost try with no stars has three
// crossings.
attempt_result run(const char* hand, int level, int seed, int attempt, bool won, int stars) {
  attempt_result r;
  r.handicap = hand, r.level = level, r.seed = seed, r.attempt = attempt;
  r.ended = true;
  r.won = won, r.stars = stars, r.crossings = 3 - stars;
  return r;
}

// The table row of `level`, as its cells.
std::vector<std::string> row(const std::string& table, int level) {
  // The search includes the bar after the number, so level 1 does not match a row for level 10.
  // Dropping the leading bar avoids an empty first cell, and each cell then loses one space at
  // either end: "| 1 | normal |" gives "1" and "normal". A level without a row gives no cells.
  std::istringstream in(table);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("| " + std::to_string(level) + " |", 0) == 0) {
      std::vector<std::string> cells;
      std::istringstream cs(line.substr(1));
      for (std::string c; std::getline(cs, c, '|');) cells.push_back(c.substr(1, c.size() - 2));
      return cells;
    }
  return {};
}

// Each hand loses one first try on seed 2, "none" at level 1 and "player" at level 0, so mixing up
// hands or levels changes the expected cells. The JSON test needs a "none" try first and a
// "player" try last.
const std::vector<attempt_result> campaigns = {
    run("none", 0, 1, 1, true, 3),    run("none", 0, 2, 1, true, 3),
    run("none", 1, 1, 1, true, 3),    run("none", 1, 2, 1, false, 0), run("none", 1, 2, 2, true, 2),
    run("player", 0, 1, 1, true, 2),  run("player", 0, 2, 1, false, 0), run("player", 0, 2, 2, true, 1),
    run("player", 1, 1, 1, true, 3),  run("player", 1, 2, 1, true, 2),
};

TEST(bot_report, a_second_hand_adds_its_first_try_wins_and_stars_beside_the_first) {
  const std::string t = balance_table(campaigns, 0, 1, 2, {"none", "player"});
  const auto zero = row(t, 0), one = row(t, 1);
  ASSERT_EQ(zero.size(), 15u) << t;
  EXPECT_EQ(zero[2], "2") << "the first hand's tries alone fill the main columns";
  EXPECT_EQ(zero[4], "2/2");
  EXPECT_EQ(zero[5], "3.0, 3");
  EXPECT_EQ(zero[13], "1/2") << "the player lost its first try on seed 2";
  // The player's passing tries at level 0 earned 2 and 1 stars: a mean of 1.5, and 1 as the lower.
  EXPECT_EQ(zero[14], "1.5, 1") << "stars after the campaign passed the level";
  EXPECT_EQ(one[4], "1/2");
  EXPECT_EQ(one[13], "2/2");
  EXPECT_EQ(one[14], "2.5, 2");
  EXPECT_NE(t.find("| first-try wins, player | stars, player |"), std::string::npos) << t;
  // Three tries at level 0 and two at level 1 make five. Level 0 is left out because of the loss
  // on seed 2.
  EXPECT_NE(t.find("With the player hand, 5 tries; every seed won at the first try with at least two stars: levels 1."),
            std::string::npos)
      << t;
}

TEST(bot_report, one_hand_gives_the_plain_table) {
  const std::string t = balance_table(campaigns, 0, 1, 2);
  // Two fewer than with a second hand, whose wins and stars take a column each.
  EXPECT_EQ(row(t, 0).size(), 13u) << t;
  EXPECT_EQ(row(t, 1)[2], "3");
  EXPECT_EQ(t.find("player"), std::string::npos) << t;
  // The player's tries alone make a plain table of their own.
  EXPECT_EQ(row(balance_table(campaigns, 0, 1, 2, {"player"}), 0)[4], "1/2");
}

TEST(bot_report, a_try_keeps_its_hand_through_its_json_line_and_older_lines_were_played_without_one) {
  EXPECT_EQ(from_json(to_json(campaigns.back())).handicap, "player");
  nlohmann::json old = to_json(campaigns.front());
  old.erase("handicap");
  EXPECT_EQ(from_json(old).handicap, "none");
}

}  // namespace
}  // namespace bot
