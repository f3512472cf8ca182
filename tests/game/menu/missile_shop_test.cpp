/*
 * Buys missile packs with the game's money against a real preference store and checks the outcome,
 * the message and what is left in the store. Each test starts from one offer and a profile that
 * just meets it except for the money, then changes what it is about. Figures are stored with a
 * check string beside them, and the tests separate three cases: a good pair, a missing check
 * string, which is a plain refusal, and one that no longer fits its value, which bans. The last
 * test covers the arithmetic of the bars on the missile cards and needs no store.
 */
#include "game/menu/missile_shop.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "game/data/profile_keys.hpp"
#include "tests/game/data/test_store.hpp"

namespace game {
namespace {

using S = safe_calculator;

class missile_shop_test : public test::store_test {
protected:
  // Counts the calls of the ban callback handed out by p(), so a test can see a ban apart from its
  // stored flag.
  int bans = 0;
  // Each call makes a new profile over the same store, so what one purchase writes is seen by the
  // next. The callback captures the fixture, which has to outlive the profile.
  profile p() {
    return profile{prefs(), [this] { ++bans; }};
  }
  // The offer the tests vary: 80 money for 10 missiles, open from 6 stars on.
  strct_missile_details fajr() {
    strct_missile_details m;
    m.uniq_key = "fajr";
    m.displayname = "فجر";
    m.nm_money_need = 80;
    m.give_count_missile = 10;
    m.nm_diamond_need = 6;
    return m;
  }
  // The 6 stars are exactly what the offer requires, so one fewer locks it. No money is written
  // here: the test of the free pack relies on that key being absent.
  void SetUp() override {
    store_test::SetUp();
    S::SetSecureInt(prefs(), "fajr_give_count", 10);
    S::SetSecureInt(prefs(), "fajr_count", 3);
    S::SetSecureInt(prefs(), keys::all_diamonds, 6);
  }
  // A fresh profile as SetUp leaves it, with `money`: for each row of a table.
  void restart_with_money(int32_t money) {
    TearDown();
    SetUp();
    bans = 0;
    S::SetSecureInt(prefs(), keys::money, money);
  }
  // Neither the ban's flag nor the ban's way back was touched.
  void expect_no_ban() {
    EXPECT_EQ(bans, 0);
    EXPECT_EQ(prefs().get_int(keys::ban), 0);
  }
};

// The limit case of the price: 80 - 80 leaves 0, and the stock goes from 3 to 3 + 10 = 13. Both
// changed values must carry a fitting check string afterwards, or the next purchase would take
// them for tampered.
TEST_F(missile_shop_test, the_exact_price_buys_a_pack_and_leaves_no_money) {
  S::SetSecureInt(prefs(), keys::money, 80);
  auto r = buy_with_money(p(), fajr());
  EXPECT_EQ(r.outcome, buy_outcome::bought);
  EXPECT_EQ(prefs().get_int(keys::money), 0);
  EXPECT_EQ(prefs().get_int("fajr_count"), 13);
  EXPECT_EQ(r.old_count, 3);
  EXPECT_EQ(r.new_count, 13);
  EXPECT_EQ(r.message,
            "از <color=#9F0610>3</color><color=#FFFFFF>  به  </color><color=#105B00>13</color>\n10 فجر اضافه شد");
  EXPECT_TRUE(S::is_secure(p(), keys::money));
  EXPECT_TRUE(S::is_secure(p(), "fajr_count"));
  expect_no_ban();
}

TEST_F(missile_shop_test, a_free_pack_needs_no_money_on_record) {
  auto free = fajr();
  free.nm_money_need = 0;
  EXPECT_EQ(buy_with_money(p(), free).outcome, buy_outcome::bought);
  EXPECT_EQ(prefs().get_int("fajr_count"), 13);
  // A price of 0 must not create the money key either. The purchase neither asks for the record
  // nor writes one.
  EXPECT_FALSE(prefs().has_key(keys::money));
  expect_no_ban();
}

// Each refusal leaves the money, the stock and the ban as they were, and says why.
TEST_F(missile_shop_test, refusals_change_nothing_and_never_ban) {
  struct refusal_case {
    const char* name;
    // Gets both the store and the card, because an offer can be spoiled on either side.
    std::function<void(engine::pref_store&, strct_missile_details&)> prepare;
    buy_outcome outcome;
    std::string message;
  };
  // Each row spoils one thing and leaves the rest good, so the outcome names that one cause. In
  // the last row the stock is 5 below the int32 maximum, and a pack of 10 would overflow it; the
  // purchase must notice that before it takes the money.
  const std::vector<refusal_case> cases = {
      {"one short of the price", [](auto& s, auto&) { S::SetSecureInt(s, keys::money, 79); },
       buy_outcome::not_enough_money, "پول شما کافی نیست"},
      {"not sold for money", [](auto&, auto& m) { m.must_externalbuy = true; }, buy_outcome::not_for_money,
       text_not_for_money},
      {"locked by one star", [](auto& s, auto&) { S::SetSecureInt(s, keys::all_diamonds, 5); }, buy_outcome::locked,
       lock_text(6)},
      {"a negative price", [](auto&, auto& m) { m.nm_money_need = -50; }, buy_outcome::bad_offer,
       "قیمت یا تعداد این بسته نامعتبر است"},
      {"a pack of 0 on the card", [](auto&, auto& m) { m.give_count_missile = 0; }, buy_outcome::bad_offer,
       "قیمت یا تعداد این بسته نامعتبر است"},
      {"a pack of 0 stored", [](auto& s, auto&) { S::SetSecureInt(s, "fajr_give_count", 0); }, buy_outcome::bad_offer,
       "قیمت یا تعداد این بسته نامعتبر است"},
      {"a negative pack stored", [](auto& s, auto&) { S::SetSecureInt(s, "fajr_give_count", -10); },
       buy_outcome::bad_offer, "قیمت یا تعداد این بسته نامعتبر است"},
      {"a kind never received", [](auto&, auto& m) { m.uniq_key = "fattah"; }, buy_outcome::not_received,
       "اطلاعات این موشک هنوز دریافت نشده است"},
      {"a pack size without its check string",
       [](auto& s, auto& m) {
         // This kind has no entries from SetUp. Its stock is written properly, so only the pack
         // size, stored without a check string, can be the reason for the refusal.
         m.uniq_key = "karar";
         s.set_int("karar_give_count", 10);
         S::SetSecureInt(s, "karar_count", 3);
       },
       buy_outcome::not_received, "اطلاعات این موشک هنوز دریافت نشده است"},
      {"a stock never written",
       [](auto& s, auto& m) {
         // The reverse of the row above: the pack size is good and the stock is absent.
         m.uniq_key = "karar";
         S::SetSecureInt(s, "karar_give_count", 10);
       },
       buy_outcome::not_received, "اطلاعات این موشک هنوز دریافت نشده است"},
      {"a stock that cannot take the pack",
       [](auto& s, auto&) { S::SetSecureInt(s, "fajr_count", std::numeric_limits<int32_t>::max() - 5); },
       buy_outcome::stock_full, "انبار این موشک پر است"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 500 covers the price of 80 several times over, so a refusal cannot come from the money
    // unless the row lowers it.
    restart_with_money(500);
    auto m = fajr();
    c.prepare(prefs(), m);
    // Read after the row's preparation, which may itself have changed the money, the stock or the
    // key. The comparison below then measures the purchase alone.
    const int32_t money = prefs().get_int(keys::money);
    const int32_t stock = prefs().get_int(keys::with_suffix(m.uniq_key, keys::suffix_count));
    const auto r = buy_with_money(p(), m);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(prefs().get_int(keys::money), money);
    EXPECT_EQ(prefs().get_int(keys::with_suffix(m.uniq_key, keys::suffix_count)), stock);
    expect_no_ban();
  }
}

TEST_F(missile_shop_test, a_tampered_pack_size_or_stock_bans_and_takes_no_money) {
  for (const char* tampered : {"fajr_give_count", "fajr_count"}) {
    SCOPED_TRACE(tampered);
    restart_with_money(500);
    // set_int changes the number but leaves the check string SetUp wrote for the old one, so the
    // two no longer fit. That mismatch is what separates this case from the refusals above, and it
    // must be found before money is taken.
    prefs().set_int(tampered, 1000);
    EXPECT_EQ(buy_with_money(p(), fajr()).outcome, buy_outcome::refused);
    EXPECT_EQ(prefs().get_int(keys::money), 500);
    EXPECT_EQ(prefs().get_int(keys::ban), 1);
    EXPECT_EQ(bans, 1);
  }
}

TEST_F(missile_shop_test, stars_lock_until_the_requirement_unless_all_are_open) {
  // The limit is inclusive: 5 stars lock an offer that needs 6, and 6 open it. With allslot set
  // even 0 stars are enough.
  S::SetSecureInt(prefs(), keys::all_diamonds, 5);
  EXPECT_TRUE(chk_lock_missile(prefs(), fajr()));
  S::SetSecureInt(prefs(), keys::all_diamonds, 6);
  EXPECT_FALSE(chk_lock_missile(prefs(), fajr()));
  S::SetSecureInt(prefs(), keys::all_diamonds, 0);
  prefs().set_int(keys::allslot, 1);
  EXPECT_FALSE(chk_lock_missile(prefs(), fajr()));
}

TEST(missile_shop_bars, divide_by_the_maximum_or_else_by_the_largest_figure) {
  std::vector<strct_missile_details> records(3);
  records[0].damage = 20, records[1].damage = 80, records[2].damage = 40;
  const auto fill = [&](float value, float maximum) {
    // The member pointer picks the figure whose largest value stands in for a missing maximum.
    // Here that is the damage, at most 80.
    return bar_fill(value, maximum, records, &strct_missile_details::damage);
  };
  // 40 of 200 fills 0.2 of the bar. Without a usable maximum the largest record counts, so 40 of
  // 80 gives 0.5. Results are held between 0 and 1, and a value that is not a number gives an
  // empty bar.
  EXPECT_FLOAT_EQ(fill(40, 200), 0.2f);
  EXPECT_FLOAT_EQ(fill(40, 0), 0.5f);   // before any catalogue
  EXPECT_FLOAT_EQ(fill(40, -3), 0.5f);  // an empty one
  EXPECT_FLOAT_EQ(fill(80, 0), 1.f);
  EXPECT_FLOAT_EQ(fill(300, 200), 1.f);  // a figure above a stale maximum stays on the bar
  EXPECT_FLOAT_EQ(fill(-5, 200), 0.f);
  EXPECT_FLOAT_EQ(fill(std::nanf(""), 200), 0.f);
  // With no records there is no largest figure either, so the bar stays empty and nothing is
  // divided by 0.
  EXPECT_FLOAT_EQ(bar_fill(10, 0, {}, &strct_missile_details::damage), 0.f);
  // A maximum that is not a number counts as missing: 10 / 80 = 0.125.
  EXPECT_FLOAT_EQ(bar_fill(10, std::nanf(""), records, &strct_missile_details::damage), 0.125f);
}

}  // namespace
}  // namespace game
