#include "game/menu/missile_shop.hpp"

#include <gtest/gtest.h>

#include "game/data/profile_keys.hpp"
#include "tests/game/data/test_store.hpp"

namespace game {
namespace {

using S = safe_calculator;

class missile_shop_test : public test::store_test {
protected:
  int bans = 0;
  profile p() { return profile{prefs(), [this] { ++bans; }}; }
  strct_missile_details fajr() {
    strct_missile_details m;
    m.uniq_key = "fajr";
    m.displayname = "فجر";
    m.nm_money_need = 80;
    m.give_count_missile = 10;
    m.nm_diamond_need = 6;
    return m;
  }
  void SetUp() override {
    store_test::SetUp();
    S::SetSecureInt(prefs(), "fajr_give_count", 10);
    S::SetSecureInt(prefs(), "fajr_count", 3);
  }
};

TEST_F(missile_shop_test, the_exact_price_buys_a_pack_and_leaves_no_money) {
  S::SetSecureInt(prefs(), keys::money, 80);
  auto r = buy_with_money(p(), fajr());
  EXPECT_EQ(r.outcome, buy_outcome::bought);
  EXPECT_EQ(prefs().get_int(keys::money), 0);
  EXPECT_EQ(prefs().get_int("fajr_count"), 13);
  EXPECT_EQ(r.old_count, 3);
  EXPECT_EQ(r.new_count, 13);
  EXPECT_NE(r.message.find("10 فجر اضافه شد"), std::string::npos);
  EXPECT_TRUE(S::is_secure(p(), keys::money));
  EXPECT_TRUE(S::is_secure(p(), "fajr_count"));
  EXPECT_EQ(bans, 0);
}

TEST_F(missile_shop_test, refusals_change_nothing) {
  S::SetSecureInt(prefs(), keys::money, 79);
  EXPECT_EQ(buy_with_money(p(), fajr()).outcome, buy_outcome::not_enough_money);
  auto external = fajr();
  external.must_externalbuy = true;
  EXPECT_EQ(buy_with_money(p(), external).outcome, buy_outcome::not_for_money);
  EXPECT_EQ(prefs().get_int(keys::money), 79);
  EXPECT_EQ(prefs().get_int("fajr_count"), 3);
  EXPECT_EQ(bans, 0);
}

TEST_F(missile_shop_test, a_tampered_pack_size_bans_and_takes_no_money) {
  S::SetSecureInt(prefs(), keys::money, 500);
  prefs().set_int("fajr_give_count", 1000);
  EXPECT_EQ(buy_with_money(p(), fajr()).outcome, buy_outcome::refused);
  EXPECT_EQ(prefs().get_int(keys::money), 500);
  EXPECT_EQ(prefs().get_int("fajr_count"), 3);
  EXPECT_EQ(bans, 1);
}

TEST_F(missile_shop_test, stars_lock_until_the_requirement_unless_all_are_open) {
  S::SetSecureInt(prefs(), keys::all_diamonds, 5);
  EXPECT_TRUE(chk_lock_missile(prefs(), fajr()));
  S::SetSecureInt(prefs(), keys::all_diamonds, 6);
  EXPECT_FALSE(chk_lock_missile(prefs(), fajr()));
  S::SetSecureInt(prefs(), keys::all_diamonds, 0);
  prefs().set_int(keys::allslot, 1);
  EXPECT_FALSE(chk_lock_missile(prefs(), fajr()));
}

}  // namespace
}  // namespace game
