/*
 * Checks the rules for choosing a spawn point, drawing an allowed entry and sizing a health bar as
 * plain functions, without starting a battle. Most cases are table rows of inputs with the
 * expected result.
 */
#include <gtest/gtest.h>

#include <map>

#include "game/battle/level/health_bar_mngr.hpp"
#include "game/battle/level/spawn_rules.hpp"

using namespace game;

TEST(spawn_rules, a_repeated_spawn_point_moves_on_and_stays_in_range) {
  struct row {
    int drawn, last, count, placed;
  };
  // On a repeat, points 0 to 2 move up by one and point 3 moves down to 2. With three points, a
  // repeated 2 would become 3, which is out of range, so it stays.
  for (const row& r : std::vector<row>{{3, 3, 4, 2},   // index 3 goes down
                                       {1, 1, 4, 2},
                                       {0, 0, 4, 1},
                                       {2, 2, 4, 3},
                                       {2, 1, 4, 2},   // no repeat: stays
                                       {5, 5, 8, 5},   // larger points stay
                                       {2, 2, 3, 2},   // the next point is not there: the draw stays
                                       {0, 0, 1, 0}})
    EXPECT_EQ(adjust_spawn_point(r.drawn, r.last, r.count), r.placed)
        << "drawn " << r.drawn << " last " << r.last << " of " << r.count;
}

TEST(spawn_rules, draws_only_among_allowed_entries_and_gives_up_when_none_is) {
  // The fixed seed makes the draws, and so the counts below, the same on each run.
  engine::rng r(3);
  EXPECT_FALSE(draw_allowed(r, 4, [](size_t) { return false; }));
  EXPECT_FALSE(draw_allowed(r, 0, [](size_t) { return true; }));
  std::map<size_t, int> seen;
  for (int i = 0; i < 3000; ++i) ++seen[*draw_allowed(r, 4, [](size_t k) { return k != 1; })];
  EXPECT_EQ(seen.count(1), 0u);
  // Three allowed entries share 3000 draws, about 1000 each. Chance alone strays by roughly 26, so
  // 120 leaves wide room.
  for (size_t k : {0u, 2u, 3u}) EXPECT_NEAR(seen[k], 1000, 120) << k;
}

TEST(health_bar, width_spans_the_catalogue_and_never_leaves_its_bounds) {
  struct row {
    float maxhealth, lo, hi, width;
  };
  // The width runs in a straight line from 6 to 20: 330 lies halfway between 60 and 600, which
  // gives 6 + 14 / 2 = 13. Equal bounds would divide by zero, so they give the full 20.
  for (const row& r : std::vector<row>{{60, 60, 600, 6},
                                       {600, 60, 600, 20},
                                       {330, 60, 600, 13},
                                       {100, 100, 100, 20},  // one kind only
                                       {0, 60, 600, 6},      // figures never arrived
                                       {900, 60, 600, 20}})
    EXPECT_FLOAT_EQ(health_bar_width(r.maxhealth, r.lo, r.hi), r.width) << r.maxhealth;
  // Half the health is gone, so the right edge moves in by half of the width 20.
  EXPECT_FLOAT_EQ(health_bar_right_offset(20, 50, 100), -10);
  EXPECT_FLOAT_EQ(health_bar_right_offset(20, 100, 100), 0);
  EXPECT_FLOAT_EQ(health_bar_right_offset(20, 0, 0), 0) << "no full health shows a full bar";
}
