/*
 * Exercises values kept in a preference store beside a check string, the MD5 hex of the value's
 * text, and the ban that follows when the two disagree. A profile joins the store with a callback
 * that loads a scene and, optionally, one that writes the store; the tests count these calls to
 * see whether and when they happen. Most tests seed a key with SetSecureInt, change it through a
 * checked function and read both halves back. Reopening the store separates what was flushed from
 * what was only pending.
 */
#include "game/data/safe_calculator.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "game/data/first_play.hpp"
#include "game/data/money_mngr.hpp"
#include "game/data/profile_keys.hpp"
#include "tests/game/data/test_store.hpp"

namespace game {
namespace {

using S = safe_calculator;

class safe_calculator_test : public test::store_test {
protected:
  int scene_loads = 0;
  // Starts at a value other than 0, so the check for no pending writes fails if the scene callback
  // never ran.
  size_t pending_at_scene_load = 99;
  // Each call builds a new profile, but its callback captures the fixture, so the counts add up
  // over several calls in one test. The pending count is taken inside the callback, at the moment
  // of the scene load.
  profile p() {
    return profile{prefs(), [this] {
                     ++scene_loads;
                     pending_at_scene_load = prefs().pending_count();
                   }};
  }
  // Recomputes the digest from the integer now in the store, so a value written without its check
  // string gives false.
  bool consistent(std::string_view key) {
    return prefs().get_string(keys::hash_of(key)) ==
           S::GenerateHash(std::to_string(prefs().get_int(key)));
  }
};

TEST(safe_calculator_hash, md5_hex_of_decimal_text) {
  EXPECT_EQ(S::GenerateHash("100"), "f899139df5e1059396431415e770c6dd");
  // The minus sign is part of the hashed text, so -5 and 5 have different check strings.
  EXPECT_EQ(S::GenerateHash("-5"), "47c1b025fa18ea96c33fbb6718688c0f");
  EXPECT_EQ(S::GenerateHash(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(safe_calculator_test, key_never_written_bans_and_the_ban_is_on_disk_before_the_scene_loads) {
  EXPECT_FALSE(S::is_secure(p(), "money"));
  EXPECT_EQ(prefs().get_int("ban"), 1);
  EXPECT_EQ(scene_loads, 1);
  // Nothing is pending when the scene callback runs, so the order is: write the ban, flush, then
  // load. With the load first, a run that ended there would lose the ban.
  EXPECT_EQ(pending_at_scene_load, 0u);
  EXPECT_EQ(reopen().get_int("ban"), 1);
}

TEST_F(safe_calculator_test, checked_changes_keep_value_and_check_string_together) {
  S::SetSecureInt(prefs(), "fajr_count", 10);
  EXPECT_TRUE(S::add_safe_missile(p(), "fajr_count", 5));
  EXPECT_EQ(prefs().get_int("fajr_count"), 15);
  EXPECT_EQ(prefs().get_string("fajr_count_hash"), S::GenerateHash("15"));

  // A negative result is stored as it is, digest of its "-" text included.
  EXPECT_TRUE(S::reduce_safe_missile(p(), "fajr_count", 17));
  EXPECT_EQ(prefs().get_int("fajr_count"), -2);
  EXPECT_EQ(prefs().get_string("fajr_count_hash"), S::GenerateHash("-2"));

  S::SetSecureInt(prefs(), "money", 100);
  // Seeded even though it is 0: a key that was never written has no check string, and the first
  // checked change would ban.
  S::SetSecureInt(prefs(), "tmpmoney", 0);
  EXPECT_TRUE(S::add_safe_score(p(), 50));
  EXPECT_TRUE(S::reduce_safe_score(p(), 30));
  EXPECT_TRUE(S::add_safe_tmpmoney(p(), 25));
  EXPECT_EQ(prefs().get_int("money"), 120);
  EXPECT_EQ(prefs().get_int("tmpmoney"), 25);
  EXPECT_EQ(scene_loads, 0);

  // Written together, flushed together: a store reopened after the flush is still consistent.
  ASSERT_TRUE(prefs().flush());
  // The old store object is destroyed here, so references taken from prefs() earlier are dead; the
  // lines below call it again.
  reopen();
  EXPECT_TRUE(consistent("fajr_count"));
  EXPECT_TRUE(consistent("money"));
  EXPECT_EQ(prefs().get_int("ban"), 0);
}

TEST_F(safe_calculator_test, a_result_outside_32_bits_changes_nothing_and_does_not_ban) {
  struct step {
    int32_t start;
    bool add;
    int32_t amount;
  };
  constexpr auto max = std::numeric_limits<int32_t>::max();
  constexpr auto min = std::numeric_limits<int32_t>::min();
  // Each case leaves the range on one side: max + 1, (max - 5) + max, min - 1, and -10 - max,
  // which is -2147483657 and so 9 below the minimum.
  for (auto c : {step{max, true, 1}, step{max - 5, true, max}, step{min, false, 1},
                 step{-10, false, max}}) {
    // Writes value and check string anew, so each case starts from a matching pair.
    S::SetSecureInt(prefs(), "money", c.start);
    EXPECT_FALSE(c.add ? S::add_safe_score(p(), c.amount) : S::reduce_safe_score(p(), c.amount));
    EXPECT_EQ(prefs().get_int("money"), c.start);
    EXPECT_TRUE(consistent("money"));
  }
  EXPECT_EQ(prefs().get_int("ban"), 0);
  EXPECT_EQ(scene_loads, 0);
  // The extremes themselves are reachable.
  S::SetSecureInt(prefs(), "money", max - 1);
  EXPECT_TRUE(S::add_safe_score(p(), 1));
  EXPECT_EQ(prefs().get_int("money"), max);
}

TEST_F(safe_calculator_test, a_tampered_value_bans_and_is_left_alone) {
  S::SetSecureInt(prefs(), "money", 100);
  // Changes the number alone; the check string still belongs to "100", which is what the next
  // checked call notices.
  prefs().set_int("money", 99999);
  EXPECT_FALSE(S::add_safe_score(p(), 10));
  // The check comes before the sum, so the 10 is not added and the old value is not put back
  // either.
  EXPECT_EQ(prefs().get_int("money"), 99999);
  EXPECT_EQ(prefs().get_int("ban"), 1);
  EXPECT_EQ(scene_loads, 1);
}

TEST_F(safe_calculator_test, set_safe_secure_value_writes_without_checking_first) {
  prefs().set_int("money", 7);  // no check string at all
  // Replaces both halves at once, so it also works on a key whose check string is missing, where
  // add_safe_score would ban.
  S::set_safe_secure_value(p(), "money", 40);
  EXPECT_EQ(prefs().get_int("money"), 40);
  EXPECT_TRUE(consistent("money"));
  EXPECT_EQ(scene_loads, 0);
}

TEST_F(safe_calculator_test, first_stock_and_floats) {
  prefs().set_int("oghab_first_count", 40);
  // Takes the bare id, reads "oghab_first_count" and writes "oghab_count" with its check string.
  // The source was set by plain set_int, so it needs no check string of its own.
  S::SetSecureIntfirst(prefs(), "oghab");
  EXPECT_EQ(prefs().get_int("oghab_count"), 40);
  EXPECT_TRUE(consistent("oghab_count"));

  S::SetSecurefloat(prefs(), "oghab_speed", 55.0f);
  EXPECT_FLOAT_EQ(prefs().get_float("oghab_speed"), 55.0f);
  // Floats are hashed in their short form, "55" and "4.5"; std::to_string would give "55.000000"
  // and a digest that does not match.
  EXPECT_EQ(prefs().get_string("oghab_speed_hash"), S::GenerateHash("55"));
  S::SetSecurefloat(prefs(), "oghab_radius", 4.5f);
  EXPECT_EQ(prefs().get_string("oghab_radius_hash"), S::GenerateHash("4.5"));
}

TEST_F(safe_calculator_test, star_total_counts_open_levels_only_and_flushes) {
  S::SetSecureInt(prefs(), "all_diamonds", 0);
  // The number is the last open level, counted from 0, so levels 0 to 2 are summed: 3 + 1 + 0 = 4.
  // The 3 and 2 of the levels beyond it stay out.
  S::SetSecureInt(prefs(), "lvlcanplay", 2);
  const int stars[] = {3, 1, 0, 3, 2};
  for (int n = 0; n < 5; ++n) S::SetSecureInt(prefs(), keys::level_stars(n), stars[n]);
  S::calculate_all_diamonds(p());
  EXPECT_EQ(prefs().get_int("all_diamonds"), 4);
  EXPECT_TRUE(consistent("all_diamonds"));
  EXPECT_EQ(prefs().pending_count(), 0u);
  EXPECT_EQ(reopen().get_int("all_diamonds"), 4);
}

TEST_F(safe_calculator_test, star_total_with_a_tampered_total_bans_and_changes_nothing) {
  S::SetSecureInt(prefs(), "all_diamonds", 5);
  prefs().set_int("all_diamonds", 150);
  S::calculate_all_diamonds(p());
  // The old total is checked before it is replaced, so a mismatch ends the calculation and 150
  // stays instead of a new sum.
  EXPECT_EQ(prefs().get_int("all_diamonds"), 150);
  EXPECT_EQ(prefs().get_int("ban"), 1);
}

TEST_F(safe_calculator_test, the_star_total_and_the_ban_write_the_store_the_profiles_own_way) {
  int writes = 0;
  // The third callback takes over writing the store. It has to flush itself, as the pending count
  // and the reopened store below show.
  const profile own{prefs(), [] {}, [&] {
                      ++writes;
                      return prefs().flush();
                    }};
  S::SetSecureInt(prefs(), "all_diamonds", 0);
  S::SetSecureInt(prefs(), "lvlcanplay", 0);
  S::calculate_all_diamonds(own);
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(prefs().pending_count(), 0u);
  EXPECT_FALSE(S::is_secure(own, "money"));  // never written: a ban
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(reopen().get_int("ban"), 1);
}

TEST_F(safe_calculator_test, stars_of_open_levels_as_json_in_level_order) {
  prefs().set_int("lvl0diamond", 2);
  // With "lvlcanplay" not yet written only level 0 is listed. The stars are set without check
  // strings here, so this function reads them unchecked.
  EXPECT_EQ(S::get_lvl_diamonds(prefs()), R"({"0":2})");
  prefs().set_int("lvlcanplay", 10);
  prefs().set_int("lvl10diamond", 3);
  prefs().set_int("lvl11diamond", 3);
  // Levels 0 to 10 are open, so level 11 is left out and levels without stars appear as 0. "10"
  // comes after "9", an order that sorting the keys as text would not give.
  EXPECT_EQ(S::get_lvl_diamonds(prefs()),
            R"({"0":2,"1":0,"2":0,"3":0,"4":0,"5":0,"6":0,"7":0,"8":0,"9":0,"10":3})");
}

TEST(safe_calculator_remap, marker_scale_from_radius) {
  EXPECT_FLOAT_EQ(S::find_range_with_range(4, 4, 14, 4.4f, 33), 4.4f);
  EXPECT_FLOAT_EQ(S::find_range_with_range(14, 4, 14, 4.4f, 33), 33);
  // A straight line between the two ranges: 9 is halfway from 4 to 14, and halfway from 4.4 to 33
  // is 4.4 + 0.5 * 28.6 = 18.7.
  EXPECT_FLOAT_EQ(S::find_range_with_range(9, 4, 14, 4.4f, 33), 18.7f);
}

TEST_F(safe_calculator_test, first_play_reset_writes_checked_defaults_and_no_stock) {
  // A leftover from earlier play, to show that the reset overwrites existing values.
  prefs().set_int("myselectedlvl", 7);
  int refreshed = 0;
  EXPECT_TRUE(setsettingforfirstplay(prefs(), [&] { ++refreshed; }));
  EXPECT_EQ(refreshed, 1);
  EXPECT_EQ(prefs().pending_count(), 0u);
  auto& reread = reopen();
  EXPECT_EQ(reread.get_int("myselectedlvl"), 0);
  EXPECT_EQ(reread.get_int("firstplay"), 1);
  // These keys need a matching check string from the start, or the first checked change to one of
  // them would ban.
  for (auto key : {"firstplay", "lvlcanplay", "money", "tmpmoney", "money_in_match", "win_count",
                   "win_count_without_loose", "win_count_with_3_diamond",
                   "win_count_with_3_diamond_without_loose", "lvl0diamond", "all_diamonds",
                   "kharidslot", "easy"}) {
    EXPECT_TRUE(consistent(key)) << key;
  }
  // The stock keys are absent, not 0, so stock has to be seeded with a check string before a
  // checked change.
  for (auto id : keys::missile_ids) EXPECT_FALSE(reread.has_key(keys::missile_stock(id))) << id;
}

TEST_F(safe_calculator_test, money_counter_shows_the_match_money) {
  money_mngr counter;
  std::string shown;
  counter.txt_money = [&](const std::string& t) { shown = t; };
  S::SetSecureInt(prefs(), "tmpmoney", 0);
  S::add_safe_tmpmoney(p(), 120);
  // The figure comes from "tmpmoney"; "money" is never written in this test. The counter takes it
  // over only when updatetxt is called.
  counter.updatetxt(prefs());
  EXPECT_EQ(counter.money, 120);
  EXPECT_EQ(shown, "120");
  money_mngr unconnected;  // no text element yet: still keeps the figure
  unconnected.updatetxt(prefs());
  EXPECT_EQ(unconnected.money, 120);
}

}  // namespace
}  // namespace game
