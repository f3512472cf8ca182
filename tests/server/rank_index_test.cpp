/*
 * Tests the leaderboard order of rank_index against an independent model. One test checks a small
 * hand-made tie; the other applies the same random upserts and erasures to the index and to a
 * std::map, then compares the index with a full sort of the map. The fixed seed makes a failing
 * step repeatable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "server/rank_index.hpp"

namespace {

using separ::server::board_entry;
using separ::server::rank_index;

// The order the leaderboard promises, written plainly.
std::vector<board_entry> sorted(const std::map<int64_t, board_entry>& all) {
  std::vector<board_entry> v;
  for (const auto& [uid, e] : all) v.push_back(e);
  std::sort(v.begin(), v.end(), [](const board_entry& a, const board_entry& b) {
    if (a.diamonds != b.diamonds) return a.diamonds > b.diamonds;
    if (a.money != b.money) return a.money > b.money;
    return a.uid < b.uid;
  });
  return v;
}

TEST(RankIndex, TiesBreakOnMoneyThenAccountId) {
  rank_index idx;
  // Account 2 leads with 11 diamonds; 4, 3 and 5 tie on 10, where 200 money lifts 4 and the lower
  // id puts 3 before 5. Account 1 is last despite its 999 money.
  idx.rebuild({{5, 10, 100, "e"}, {3, 10, 100, "c"}, {4, 10, 200, "d"}, {1, 9, 999, "a"}, {2, 11, 0, "b"}});
  std::vector<int64_t> order;
  for (const auto& e : idx.top(10)) order.push_back(e.uid);
  EXPECT_EQ(order, (std::vector<int64_t>{2, 4, 3, 5, 1}));
  EXPECT_EQ(idx.find(3)->rank, 3u);
  EXPECT_EQ(idx.find(1)->rank, 5u);
  EXPECT_FALSE(idx.find(77));
  EXPECT_EQ(idx.top(2).size(), 2u);
}

TEST(RankIndex, AgreesWithASortAfterRandomUpsertsAndErasures) {
  std::mt19937 rng(7);
  rank_index idx;
  std::map<int64_t, board_entry> model;
  for (int step = 0; step < 4000; ++step) {
    // With only 300 ids over 4000 steps, upserts often replace a row and some erasures hit an
    // absent id.
    const int64_t uid = std::uniform_int_distribution<int64_t>(1, 300)(rng);
    if (std::uniform_int_distribution<int>(0, 4)(rng) == 0) {
      idx.erase(uid);
      model.erase(uid);
    } else {
      // Few distinct values, so ties are common.
      const board_entry e{uid, std::uniform_int_distribution<int32_t>(0, 6)(rng),
                          std::uniform_int_distribution<int32_t>(0, 3)(rng), "p" + std::to_string(uid)};
      idx.upsert(e);
      model[uid] = e;
    }
    if (step % 250 == 0 || step == 3999) {
      const auto want = sorted(model);
      ASSERT_EQ(idx.size(), want.size());
      // Asking for five too many must not add rows.
      const auto got = idx.top(want.size() + 5);
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(got[i].uid, want[i].uid) << "position " << i << " at step " << step;
        const auto r = idx.find(want[i].uid);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->rank, i + 1);
        ASSERT_EQ(r->entry.diamonds, want[i].diamonds);
      }
    }
  }
}

}  // namespace
