#include "battle_fixture.hpp"

#include <chrono>

using namespace game;
using namespace game::test;

class battle_run_test : public battle_test {};

TEST_F(battle_run_test, level_zero_plays_by_itself_and_is_lost_at_the_border) {
  make_world(0);
  build_battle_scene(w());
  const auto began = std::chrono::steady_clock::now();
  run(150);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  EXPECT_LT(took, 5.0) << "150 s of battle simulate quickly";

  EXPECT_GE(events("spawn").size(), 6u);
  auto crosses = events("cross");
  auto ends = events("match_end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["result"], "lose");
  ASSERT_GE(crosses.size(), 6u);
  EXPECT_EQ(crosses[4]["left"], 0);
  EXPECT_EQ(crosses[5]["t"], ends[0]["t"]) << "five crossings are allowed, the sixth loses";
  const double end_time = ends[0]["t"];
  for (const auto& s : events("spawn")) EXPECT_LE(s["t"].get<double>(), end_time);
  EXPECT_EQ(prefs().get_int(keys::ban), 0);
}
