// Whole matches played through the UI as a player would, from the choice panel to the end.
#include "hud_program_fixture.hpp"

using namespace game;
using namespace game::test;

TEST_F(hud_program_test, win_level_0_from_the_choice_panel) {
  boot(0);
  play("hold-level-0.json", 125);
  auto ends = events("match_end");
  ASSERT_EQ(ends.size(), 1u);
  // The scenario keeps firing after the win, at a field with no launchers left; until then
  // every step must have done what it says.
  const double end = ends[0]["t"].get<double>();
  for (const auto& e : events("script"))
    if (e["t"].get<double>() < end) EXPECT_NE(e.value("outcome", ""), "failed") << e.dump();
  for (const auto& e : events("log"))
    if (e["t"].get<double>() < end) EXPECT_NE(e.value("level", ""), "error") << e.dump();
  EXPECT_EQ(ends[0]["result"], "win");
  // One missile at a time holds the line; the bound is what the level allows.
  EXPECT_LE(events("cross").size(), 5u);
  EXPECT_EQ(prefs().get_int(keys::level_stars(0)), ends[0]["stars"].get<int>());
  EXPECT_EQ(prefs().get_string(keys::hash_of(keys::level_stars(0))),
            safe_calculator::GenerateHash(std::to_string(ends[0]["stars"].get<int>())));
  EXPECT_EQ(prefs().get_int(keys::lvlcanplay), 1);
  EXPECT_EQ(prefs().get_int(keys::money), ends[0]["money"].get<int>());
  EXPECT_GT(prefs().get_int(keys::money), 0);
  EXPECT_TRUE(shown("panel_win"));
}

TEST_F(hud_program_test, lose_level_0_and_try_again) {
  boot(0);
  play("lose-level-0-and-retry.json", 77);
  for (const auto& e : events("script")) EXPECT_NE(e.value("outcome", ""), "failed") << e.dump();
  auto ends = events("match_end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["result"], "lose");
  EXPECT_EQ(stored_int(keys::lvlcanplay), 0);
  EXPECT_EQ(stored_int(keys::win_count_without_loose), 0);
  EXPECT_TRUE(shown("panel_choose_missile")) << "the level again, from its choice panel";
  EXPECT_EQ(game().lvl, 0);
}
