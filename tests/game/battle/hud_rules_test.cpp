// The slot map and the match-end rules on plain data and a plain profile.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "engine/prefs/pref_store.hpp"
#include "game/battle/hud/hud_tunables.hpp"
#include "game/battle/hud/match_rules.hpp"
#include "game/data/slot_map.hpp"
#include "game/data/first_play.hpp"
#include "game/data/profile_keys.hpp"

using namespace game;
using namespace game::hud;
using cm = lvl_design::chalesh_mode;

namespace {

// Builds a whole map from its leading values and pads the rest with empty_slot, so a comparison
// covers all the slots and not just the ones written out. The list must hold no more than
// slot_count values.
slot_map slots(std::initializer_list<int32_t> v) {
  slot_map m;
  int32_t k = 0;
  for (int32_t x : v) m[k++] = x;
  for (; k < slot_count; ++k) m[k] = empty_slot;
  return m;
}

}  // namespace

// The order of choosing is lost: kinds end up ascending with the holes behind them, and the
// launcher bar takes them in that same order.
TEST(slot_map_test, compaction_sorts_the_chosen_kinds_into_the_lowest_slots) {
  slot_map m = slots({5, -1, 2});
  compact(m);
  EXPECT_EQ(m, slots({2, 5}));
  EXPECT_EQ(launcher_kinds(m, cm::normal, 21), (std::vector<int32_t>{2, 5}));
}

// Choosing works as a toggle. A kind already in the map is taken out and leaves its hole where it
// was, unless that would empty the map; a new kind goes into the lowest hole.
TEST(slot_map_test, choosing) {
  slot_map only = slots({3});
  choose_item(only, 3);
  EXPECT_EQ(only, slots({3})) << "the only chosen kind stays";
  slot_map two = slots({3, 4});
  choose_item(two, 3);
  EXPECT_EQ(two, slots({-1, 4}));
  choose_item(two, 7);
  EXPECT_EQ(two, slots({7, 4})) << "the first empty slot";
  slot_map full = slots({0, 1, 2, 3, 4, 5, 6, 7});
  choose_item(full, 9);
  EXPECT_EQ(full, slots({0, 1, 2, 3, 4, 5, 6, 9})) << "a full map replaces the last slot";
}

// The commander mode gives kind 0 alone, though the map holds 4 and 6, and the victory mode gives
// none. Sea takes the map as it stands.
TEST(slot_map_test, launcher_bars_of_the_commander_and_victory_modes) {
  const slot_map m = slots({4, 6});
  EXPECT_EQ(launcher_kinds(m, cm::commonder, 21), std::vector<int32_t>{0});
  EXPECT_TRUE(launcher_kinds(m, cm::victory, 21).empty());
  EXPECT_EQ(launcher_kinds(m, cm::sea, 21), (std::vector<int32_t>{4, 6}));
}

// A text that is no JSON object gives the first layout; an object is read slot by slot, and a bad
// or absent entry costs only its own slot. With a list of 21 the valid kinds are 0 to 20.
TEST(slot_map_test, a_stored_map_is_normalised) {
  struct row {
    const char* text;
    slot_map expected;
  };
  const row rows[] = {
      {"", first_slot_layout()},
      {"not json", first_slot_layout()},
      {"[1,2]", first_slot_layout()},
      {"{\"0\":0,\"1\":-1,\"2\":-1,\"3\":-1,\"4\":-1,\"5\":-1,\"6\":-1,\"7\":-1}", slots({0})},
      {"{\"0\":3,\"1\":3,\"2\":4}", slots({3, -1, 4})},           // a repeated kind is empty
      {"{\"0\":21,\"1\":-5,\"2\":2,\"9\":1,\"x\":1}", slots({-1, -1, 2})},  // outside the list, other keys
      {"{\"3\":1.5,\"4\":\"2\",\"5\":6}", slots({-1, -1, -1, -1, -1, 6})},
  };
  for (const auto& r : rows) EXPECT_EQ(read_slot_map(r.text, 21), r.expected) << r.text;
  // Writing and reading back must agree, holes included, or a choice would change between matches.
  EXPECT_EQ(read_slot_map(write_slot_map(slots({2, 5})), 21), slots({2, 5}));
}

TEST(fuel_rate_test, online_doubles_and_late_levels_run_faster) {
  EXPECT_FLOAT_EQ(hud_tune::naft_per_second * hud_tune::naft_rate(false, 15), 0.6f);
  EXPECT_FLOAT_EQ(hud_tune::naft_per_second * hud_tune::naft_rate(true, 15), 1.0f);
  EXPECT_FLOAT_EQ(hud_tune::naft_rate(false, 11), 1.0f);
  EXPECT_FLOAT_EQ(hud_tune::naft_rate(false, 12), 1.2f);
}

// Each test gets a first-play profile in a directory of its own, so no counter or star carries
// over from another test.
class match_rules_test : public ::testing::Test {
protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("separ-hud-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    store_ = std::make_unique<engine::pref_store>(dir_ / "profile.db");
    setsettingforfirstplay(*store_);
    // Written through SetSecureInt so that the hash matches; a plain set_int would make the next
    // pay_win see a tampered value.
    safe_calculator::SetSecureInt(*store_, keys::tmpmoney, 0);
  }
  void TearDown() override {
    // The store is closed before its directory goes. The error_code overload keeps a failed
    // removal from throwing out of the teardown.
    store_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  engine::pref_store& prefs() { return *store_; }
  // Each call makes a new profile over the same store, so state passes between calls only through
  // the stored keys. The callback adds up reports in bans_.
  profile p() {
    return profile{*store_, [this] { ++bans_; }};
  }
  int stars(int lvl) { return prefs().get_int(keys::level_stars(lvl)); }
  int get(std::string_view k) { return prefs().get_int(k); }

  std::filesystem::path dir_;
  std::unique_ptr<engine::pref_store> store_;
  int bans_ = 0;
};

// 4 of 5 gives two stars and 5 of 5 three, and only the three-star win moves the two diamond
// counters. A later, poorer result leaves the stored stars alone.
TEST_F(match_rules_test, normal_level_stars_by_crossings) {
  award_stars(p(), 0, cm::normal, {.enemycount = 4, .maxenemycount = 5});
  EXPECT_EQ(stars(0), 2);
  EXPECT_EQ(get(keys::win_count_with_3_diamond), 0);
  award_stars(p(), 0, cm::normal, {.enemycount = 5, .maxenemycount = 5});
  EXPECT_EQ(stars(0), 3);
  EXPECT_EQ(get(keys::win_count_with_3_diamond), 1);
  EXPECT_EQ(get(keys::win_count_with_3_diamond_without_loose), 1);
  award_stars(p(), 0, cm::night, {.enemycount = 3, .maxenemycount = 5});
  EXPECT_EQ(stars(0), 3) << "never lowered";
  award_stars(p(), 1, cm::normal, {.enemycount = 0, .maxenemycount = 5});
  EXPECT_EQ(stars(1), 0);
  EXPECT_EQ(bans_, 0);
}

// The rows stand on both sides of each limit: of 100 at the start, 66 left still earns three stars
// and 65 two, 33 earns two and 32 one.
TEST_F(match_rules_test, commander_stars_by_time_left) {
  struct row {
    int time, stars, three_star_wins;
  };
  for (const row r : {row{66, 3, 1}, row{65, 2, 0}, row{33, 2, 0}, row{32, 1, 0}}) {
    // Every row needs a new profile: stars are never lowered and the win counter adds up, so the
    // row with 66 would hide the results after it.
    SetUp();
    award_stars(p(), 0, cm::commonder, {.time = r.time, .time_start = 100});
    EXPECT_EQ(stars(0), r.stars) << r.time;
    EXPECT_EQ(get(keys::win_count_with_3_diamond), r.three_star_wins) << r.time;
    TearDown();
  }
}

TEST_F(match_rules_test, score_mode_always_gives_three) {
  award_stars(p(), 0, cm::score, {});
  EXPECT_EQ(stars(0), 3);
  EXPECT_EQ(get(keys::win_count_with_3_diamond), 1);
}

// Level 4 lies below the highest open level 6, so its win pays and counts but opens nothing; the
// win at 6 opens 7. pay_win leaves tmpmoney in place, which is why the second call pays the same
// 40 again and the total is 80.
TEST_F(match_rules_test, winning_unlocks_only_from_the_highest_open_level) {
  safe_calculator::SetSecureInt(prefs(), keys::lvlcanplay, 6);
  safe_calculator::SetSecureInt(prefs(), keys::tmpmoney, 40);
  pay_win(p(), 4);
  EXPECT_EQ(get(keys::lvlcanplay), 6);
  EXPECT_EQ(get(keys::money), 40);
  EXPECT_EQ(get(keys::money_in_match), 40);
  EXPECT_EQ(get(keys::win_count), 1);
  pay_win(p(), 6);
  EXPECT_EQ(get(keys::lvlcanplay), 7);
  EXPECT_EQ(get(keys::money), 80);
  EXPECT_EQ(bans_, 0);
}

TEST_F(match_rules_test, a_tampered_match_money_pays_nothing_on_a_win) {
  safe_calculator::SetSecureInt(prefs(), keys::tmpmoney, 40);
  // A plain write changes the value but not its hash. The bound on bans_ is a minimum because more
  // than one check may report it.
  prefs().set_int(keys::tmpmoney, 4000);
  pay_win(p(), 0);
  EXPECT_EQ(get(keys::money), 0);
  EXPECT_EQ(get(keys::money_in_match), 0);
  EXPECT_GE(bans_, 1);
}

TEST_F(match_rules_test, a_loss_ends_both_streaks_and_pays_the_match_money) {
  // tmpmoney is still 0 during these wins, so the 25 checked at the end can come only from the
  // loss.
  for (int i = 0; i < 3; ++i) {
    pay_win(p(), 0);
    award_stars(p(), 0, cm::normal, {.enemycount = 5, .maxenemycount = 5});
  }
  EXPECT_EQ(get(keys::win_count_without_loose), 3);
  safe_calculator::SetSecureInt(prefs(), keys::tmpmoney, 25);
  record_loss(p());
  EXPECT_EQ(get(keys::win_count), 3);
  EXPECT_EQ(get(keys::win_count_without_loose), 0);
  EXPECT_EQ(get(keys::win_count_with_3_diamond_without_loose), 0);
  EXPECT_EQ(get(keys::win_count_with_3_diamond), 3);
  EXPECT_EQ(get(keys::money), 25);
}

// The limit of 0 to 3 applies to what is shown; reading must not write the corrected number back.
TEST_F(match_rules_test, the_panel_shows_the_stored_stars_held_to_three) {
  for (auto [stored, shown] : {std::pair{7, 3}, {-1, 0}, {2, 2}}) {
    prefs().set_int(keys::level_stars(3), stored);
    EXPECT_EQ(shown_stars(prefs(), 3), shown);
    EXPECT_EQ(stars(3), stored) << "the stored value stays";
  }
}

// An item is announced when its need is above the old total and not above the new one. From 10 to
// 13 that takes the needs 11, 12 and 13, at indices 2, 3 and 4, and leaves out 10 and 14.
TEST_F(match_rules_test, new_missiles_are_those_the_old_total_had_not_yet_opened) {
  std::vector<strct_missile_details> items(8);
  const int needs[] = {9, 10, 11, 12, 13, 14, 0, 3};
  for (size_t i = 0; i < items.size(); ++i) items[i].nm_diamond_need = needs[i];
  struct row {
    int before, now;
    std::vector<size_t> announced;
  };
  const row rows[] = {
      {0, 3, {7}},           // a first win: the kinds needing no star were open from the start
      {10, 13, {2, 3, 4}},   // the total of 10 had opened the kind needing 10
      {3, 3, {}},            // no rise, no notice
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.before) + " -> " + std::to_string(r.now));
    prefs().set_int(keys::tmp_all_diamonds, r.before);
    prefs().set_int(keys::all_diamonds, r.now);
    // The call also stores the new total as the old one, which is why the same question asked
    // again gives nothing.
    EXPECT_EQ(take_new_items(p(), items), r.announced);
    EXPECT_EQ(get(keys::tmp_all_diamonds), r.now);
    EXPECT_TRUE(take_new_items(p(), items).empty()) << "the total has not grown since";
  }
  prefs().set_int(keys::all_diamonds, 14);
  prefs().set_int(keys::allslot, 1);
  EXPECT_TRUE(take_new_items(p(), items).empty()) << "nothing is locked with allslot";
  EXPECT_EQ(get(keys::tmp_all_diamonds), 3) << "nor is the check moved on";
}
