/*
 * Checks both directions of the player's profile on the wire. Going out, profile_string reads the
 * store and builds the query part of an upload, which is compared as text and then read back with
 * the server's own parser. Coming in, parse_data_pl turns a JSON reply into a data_pl or an error
 * that names the member at fault. The store keys and the wire names differ in places, so the
 * tables that join them are checked as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/data/profile_keys.hpp"
#include "game/data/safe_calculator.hpp"
#include "game/online/profile_wire.hpp"
#include "protocol/profile.hpp"
#include "tests/game/data/test_store.hpp"

namespace {

using game::online::profile_string;

class profile_wire_test : public game::test::store_test {};

// Even an untouched profile has one open level, so lvl_data decodes to {"0":0}, not to an empty
// object.
TEST_F(profile_wire_test, a_fresh_profile_sends_zeros_one_open_level_and_no_token) {
  EXPECT_EQ(profile_string(prefs()),
            "&diamonds=0&money=0&lastlvl=0&oghab=0&oghab3=0&oghab5=0&hoot=0&fajr=0&fajr_slow=0&shahab=0"
            "&shahab_mine=0&fateh110=0&fateh313=0&tochka=0&ghadr=0&sejil=0&sejil_fire=0&fattah=0"
            "&fattah_electro=0&ghasem=0&karar=0&shahed=0&arash=0&f14=0&allslot=0"
            "&lvl_data=%7B%220%22%3A0%7D&alltoken=&ban=0");
}

TEST_F(profile_wire_test, a_played_profile_sends_every_value_under_the_servers_names) {
  auto& p = prefs();
  p.set_int("all_diamonds", 7);
  p.set_int("money", -15);
  // The star list runs from level 0 up to and including this one. With 3 it has four entries, and
  // level 3, which has no stars stored, goes out as 0.
  p.set_int("lvlcanplay", 3);
  p.set_int(game::keys::level_stars(0), 3);
  p.set_int(game::keys::level_stars(1), 2);
  p.set_int(game::keys::level_stars(2), 2);
  p.set_int(game::keys::level_stars(4), 1);  // beyond the open levels: not sent
  // The store key and the wire name differ here: the count kept under sejil_new is sent as sejil.
  p.set_int("sejil_new_count", 12);
  p.set_int("tochka_count", 4);
  // The largest int32 must go through unchanged, without a detour through a type that would round
  // or wrap it.
  p.set_int("f14_count", 2147483647);
  p.set_int("allslot", 1);
  // Holds a blank and the characters that would break a query. They go out as t1+t2%26x%3D%25, so
  // the token cannot add a parameter of its own.
  p.set_string("all_token", "t1 t2&x=%");
  p.set_int("ban", 1);
  p.set_string("money_hash", "not checked here");

  const std::string s = profile_string(p);
  EXPECT_EQ(s,
            "&diamonds=7&money=-15&lastlvl=3&oghab=0&oghab3=0&oghab5=0&hoot=0&fajr=0&fajr_slow=0&shahab=0"
            "&shahab_mine=0&fateh110=0&fateh313=0&tochka=4&ghadr=0&sejil=12&sejil_fire=0&fattah=0"
            "&fattah_electro=0&ghasem=0&karar=0&shahed=0&arash=0&f14=2147483647&allslot=1"
            "&lvl_data=%7B%220%22%3A3%2C%221%22%3A2%2C%222%22%3A2%2C%223%22%3A0%7D&alltoken=t1+t2%26x%3D%25&ban=1");

  // The server reads back what the profile holds.
  const auto v = separ::protocol::parse_profile_string(s, {});
  ASSERT_TRUE(v);
  EXPECT_EQ(v->diamonds(), 7);
  EXPECT_EQ(v->money(), -15);
  EXPECT_EQ(v->lastlvl(), 3);
  EXPECT_EQ(v->alltoken, "t1 t2&x=%");
  EXPECT_EQ(v->ban, 1);
  EXPECT_EQ((std::map<int32_t, int32_t>{{0, 3}, {1, 2}, {2, 2}, {3, 0}}), v->stars);
  // The parsed integers lie in the order of profile_members, so one index serves both. The loop
  // covers the members not named above and shows that each went out under the right name.
  for (size_t i = 0; i < separ::protocol::profile_members.size(); ++i) {
    const auto& m = separ::protocol::profile_members[i];
    EXPECT_EQ(v->ints[i], p.get_int(game::online::profile_key(m))) << m.wire;
  }
}

// Both directions have their own table of stocks. A misspelt missile in either would read or write
// a key that nothing else uses, so both are held against the list of known ids.
TEST(profile_wire, every_stock_member_names_a_missile) {
  for (const auto& m : separ::protocol::profile_members) {
    if (m.stock) {
      EXPECT_TRUE(game::keys::is_missile_id(m.key)) << m.key;
    }
  }
  for (const auto& m : game::online::data_pl_stocks) EXPECT_TRUE(game::keys::is_missile_id(m.missile_id)) << m.member;
}

TEST(data_pl, maps_every_member_and_keeps_defaults_for_absent_ones) {
  // lvl_data is a string that itself contains JSON. It is kept as that text and not parsed here.
  // The unknown member "extra" is passed over, so the server can add fields without breaking the
  // game.
  const auto r = game::online::parse_data_pl(
      R"({"uid": 42, "displayname": "بازیکن", "diamonds": 9, "money": 1200, "lastlvl": 4, "oghab": 5,
          "sejil": 3, "f14": 1, "allslot": 1, "lvl_data": "{\"0\":3,\"1\":3}", "ban": 0, "extra": [1]})");
  ASSERT_TRUE(r) << r.error;
  game::online::data_pl want;
  want.uid = 42;
  want.displayname = "بازیکن";
  want.diamonds = 9;
  want.money = 1200;
  want.lastlvl = 4;
  want.oghab = 5;
  want.sejil = 3;
  want.f14 = 1;
  want.allslot = 1;
  want.lvl_data = R"({"0":3,"1":3})";
  EXPECT_EQ(*r.value, want);

  const auto empty = game::online::parse_data_pl("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty.value, game::online::data_pl{});
  // A null is accepted for the two text members. For a number it is an error, as the row with
  // "ban" below shows.
  const auto nulls = game::online::parse_data_pl(R"({"displayname": null, "lvl_data": null})");
  ASSERT_TRUE(nulls) << nulls.error;
}

// A sent 0 and an absent member mean different things here, so tochka is optional. Reading an
// absent one as 0 would look like an empty stock.
TEST(data_pl, tochka_is_read_when_sent_and_marked_absent_otherwise) {
  const auto sent = game::online::parse_data_pl(R"({"tochka": 0})");
  ASSERT_TRUE(sent) << sent.error;
  EXPECT_EQ(sent.value->tochka, 0);
  const auto seven = game::online::parse_data_pl(R"({"tochka": 7})");
  ASSERT_TRUE(seven) << seven.error;
  EXPECT_EQ(seven.value->tochka, 7);
  const auto absent = game::online::parse_data_pl(R"({"oghab": 7})");
  ASSERT_TRUE(absent) << absent.error;
  EXPECT_FALSE(absent.value->tochka.has_value());
}

TEST(data_pl, a_member_of_the_wrong_type_is_an_error_of_the_reply) {
  struct row {
    const char* text;
    const char* field;
  };
  // Numbers are not coerced: a quoted 42, 7.9 and true are refused rather than turned into
  // integers, and 4294967296 is 2^32, beyond int32, where a silent cast would give 0. The last two
  // rows are valid JSON whose top level is not an object.
  const row rows[] = {
      {R"({"uid": "42"})", "uid"},
      {R"({"money": 7.9})", "money"},
      {R"({"money": true})", "money"},
      {R"({"money": 4294967296})", "money"},
      {R"({"ban": null})", "ban"},
      {R"({"displayname": 5})", "displayname"},
      {R"({"lvl_data": {"0": 3}})", "lvl_data"},
      {R"({"sejil": [1]})", "sejil"},
      {R"({"tochka": "2"})", "tochka"},
      {R"([{"uid": 1}])", "(document)"},
      {R"("found")", "(document)"},
  };
  for (const auto& r : rows) {
    const auto got = game::online::parse_data_pl(r.text);
    EXPECT_FALSE(got) << r.text;
    // rfind with position 0 only matches at the start, so the error has to begin with the name of
    // the member at fault.
    EXPECT_EQ(got.error.rfind(r.field, 0), 0u) << r.text << " -> " << got.error;
  }
}

}  // namespace
