/*
 * Checks three steps in handling missile data: reading a catalogue from JSON, laying stored
 * figures over records in memory, and finding a record by its current or its older name. The
 * parsing and lookup tests work on text alone. The overlay test needs a store, because the figures
 * are read from keys made of a missile's uniq_key and a suffix.
 */
#include "game/data/missile_data.hpp"

#include <gtest/gtest.h>

#include "game/data/safe_calculator.hpp"
#include "tests/game/data/test_store.hpp"

namespace game {
namespace {

TEST(missile_catalogue, maps_members_and_keeps_defaults_for_absent_ones) {
  auto r = parse_missile_catalogue(R"([
    {"uniqe_name":"fajr","eng_name":"Fajr","fa_name":"فجر","must_buy_external":true,
     "first_count":10,"diamond_need":0,"money_need":80,"give_count":10,"power_need":2,
     "speed":45,"damage":70.5,"extera_damage":0,"radius":6,"unknown_member":"ignored"},
    {"uniqe_name":"hoot","damage":120}
  ])");
  ASSERT_TRUE(r) << r.error;
  ASSERT_EQ(r.value->size(), 2u);
  const auto& fajr = (*r.value)[0];
  EXPECT_EQ(fajr.fa_name, "فجر");
  EXPECT_TRUE(fajr.must_buy_external);
  EXPECT_EQ(fajr.money_need, 80);
  EXPECT_FLOAT_EQ(fajr.damage, 70.5f);
  // This record gives only a name and a damage, so the remaining members show the defaults: false,
  // 0 and empty text.
  const auto& hoot = (*r.value)[1];
  EXPECT_FLOAT_EQ(hoot.damage, 120);
  EXPECT_FALSE(hoot.must_buy_external);
  EXPECT_EQ(hoot.give_count, 0);
  EXPECT_EQ(hoot.eng_name, "");
}

TEST(missile_catalogue, a_member_of_the_wrong_type_is_an_error_of_the_reply) {
  struct bad {
    const char* doc;
    const char* field;
  };
  // Numbers are refused rather than bent to fit: 7.9 is not cut to 7, and 4294967296 is 2^32,
  // which would wrap to 0 in 32 bits. A 1 does not pass for true, and one bad record fails the
  // whole reply even when the record before it is good.
  for (auto c : {bad{R"([{"uniqe_name":"fajr","damage":"lots"}])", "[0].damage"},
                 bad{R"([{"uniqe_name":"fajr","give_count":7.9}])", "[0].give_count"},
                 bad{R"([{"uniqe_name":"fajr","money_need":4294967296}])", "[0].money_need"},
                 bad{R"([{"uniqe_name":null}])", "[0].uniqe_name"},
                 bad{R"([{"uniqe_name":"fajr","must_buy_external":1}])", "[0].must_buy_external"},
                 bad{R"([{"uniqe_name":"a"},5])", "[1]"},
                 bad{R"({"uniqe_name":"fajr"})", "(document)"},
                 bad{R"([{"uniqe_name":"fajr")", "(document)"}}) {
    auto r = parse_missile_catalogue(c.doc);
    EXPECT_FALSE(r) << c.doc;
    EXPECT_EQ(r.error.rfind(std::string(c.field) + ": ", 0), 0u) << c.doc << " -> " << r.error;
  }
  // A whole number written with a decimal point is still that number.
  auto r = parse_missile_catalogue(R"([{"give_count":7.0}])");
  // This record has no uniqe_name and still parses: an absent name is accepted, while a null one
  // is an error.
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ((*r.value)[0].give_count, 7);
}

class missile_overlay_test : public test::store_test {};

TEST_F(missile_overlay_test, stored_figures_replace_scene_figures_key_by_key) {
  using S = safe_calculator;
  // Two lists with equal contents, to show that overlaying one leaves the stored figures in place
  // for the next.
  std::vector<strct_missile_details> menu(2), hud(2);
  for (auto* list : {&menu, &hud}) {
    (*list)[0].uniq_key = "fajr";
    (*list)[0].damage = 70;
    (*list)[0].speed = 45;
    (*list)[0].name = "Fajr";
    (*list)[1].uniq_key = "oghab";
    (*list)[1].damage = 35;
  }
  S::SetSecurefloat(prefs(), "fajr_damage", 120);
  // The flag is stored as an integer and becomes a bool in the record.
  S::SetSecureInt(prefs(), "fajr_must_buy_external", 1);
  S::SetSecureInt(prefs(), "fajr_money_need", 90);
  prefs().set_string("fajr_fa_name", "فجر نو");
  S::SetSecurefloat(prefs(), "oghab_speed", 55);

  set_variable_missile_data(prefs(), menu);
  set_variable_missile_data(prefs(), hud);
  for (const auto* list : {&menu, &hud}) {
    const auto& fajr = (*list)[0];
    EXPECT_FLOAT_EQ(fajr.damage, 120);
    EXPECT_TRUE(fajr.must_externalbuy);
    EXPECT_EQ(fajr.nm_money_need, 90);
    EXPECT_EQ(fajr.displayname, "فجر نو");
    EXPECT_EQ(fajr.name, "Fajr");      // no "_eng_name" stored: scene value stays
    EXPECT_FLOAT_EQ(fajr.speed, 45);   // likewise
    const auto& oghab = (*list)[1];
    // No "oghab_damage" is stored, so 35 stays; the 120 stored for fajr must not reach another
    // key's record.
    EXPECT_FLOAT_EQ(oghab.damage, 35);
    EXPECT_FLOAT_EQ(oghab.speed, 55);
  }
  // A stored 0 has to replace the true left by the earlier overlay: what counts is that the key
  // exists, not that its value is non-zero.
  S::SetSecureInt(prefs(), "fajr_must_buy_external", 0);
  set_variable_missile_data(prefs(), menu);
  EXPECT_FALSE(menu[0].must_externalbuy);
}

TEST(missile_records, legacy_name_finds_its_record) {
  auto r = parse_missile_records(R"({"legacy_ids":{"sejil":"sejil_new"},
    "missiles":[{"uniq_key":"sejil_new","is_vertical":true,"multiply":1,
                 "warhead":{"ihavevibrate":true},"scaledecal":[3,1,3]}]})");
  ASSERT_TRUE(r) << r.error;
  // The name "sejil" matches no record itself; legacy_ids turns it into "sejil_new", which does.
  const auto* m = find_missile_record(*r.value, "sejil");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->uniq_key, "sejil_new");
  EXPECT_TRUE(m->warhead.ihavevibrate);
  EXPECT_EQ(m->scaledecal, (vec3{3, 1, 3}));
  // Both names lead to the same address, so the lookup returns a pointer to one record and not a
  // copy. An unknown name gives null, which callers have to check.
  EXPECT_EQ(find_missile_record(*r.value, "sejil_new"), m);
  EXPECT_EQ(find_missile_record(*r.value, "tondar"), nullptr);
}

}  // namespace
}  // namespace game
