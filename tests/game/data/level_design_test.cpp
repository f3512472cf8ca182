/*
 * Feeds JSON text to the level and enemy parsers and checks the parsed records, the error texts
 * and what ends up in a preference store. The level tests need no fixture, because parsing and
 * building a draw list work on plain values. The enemy tests derive from store_test, so each one
 * starts with a fresh store in its own folder. Enemy records go from the parser, or from a literal
 * list, through store_enemy_catalogue into keys made of the enemy's name and a suffix.
 */
#include "game/data/level_design.hpp"

#include <gtest/gtest.h>

#include "game/data/safe_calculator.hpp"
#include "tests/game/data/test_store.hpp"

namespace game {
namespace {

using mode = lvl_design::chalesh_mode;

TEST(level_designs, an_object_with_only_mode_and_normal_list_gets_every_other_default) {
  auto r = parse_level_designs(R"([{"mymode":3,"list_normal_ai":["tank","jeep"]}])");
  // Stops the test on a parse failure, because value may only be dereferenced after success; the
  // streamed error shows which member was refused.
  ASSERT_TRUE(r) << r.error;
  const auto& d = r.value->at(0);
  EXPECT_EQ(d.mymode, mode::special);
  EXPECT_EQ(d.list_normal_ai, (std::vector<std::string>{"tank", "jeep"}));
  // Several defaults are not zero (4, 180, 3, 10, 1), so an absent member must keep the record's
  // own default rather than be read as 0.
  EXPECT_EQ(d.spawn_in_sec, 4);
  EXPECT_EQ(d.game_time, 180);
  EXPECT_EQ(d.nm_must_kill, 3);
  EXPECT_FLOAT_EQ(d.speed_vanet_commonder, 10);
  EXPECT_EQ(d.nm_ground, 0);
  EXPECT_EQ(d.nm_track_snd, 1);
  EXPECT_TRUE(d.name.empty());
  EXPECT_TRUE(d.key_especial_enemy_for_kill.empty());
  EXPECT_TRUE(d.key_new_enemy.empty());
  EXPECT_TRUE(d.list_especial_ai.empty());
  EXPECT_TRUE(d.list_sea_ai.empty());
}

TEST(level_designs, null_texts_and_lists_read_as_none_and_empty) {
  auto r = parse_level_designs(R"([{"name":null,"key_especial_enemy_for_kill":null,
    "key_new_enemy":null,"list_normal_ai":null,"list_especial_ai":null,"list_sea_ai":null,
    "mymode":5}, {}])");
  ASSERT_TRUE(r) << r.error;
  // The empty object counts as a level of its own, so it keeps its place and later indices do not
  // shift.
  ASSERT_EQ(r.value->size(), 2u);
  const auto& d = r.value->at(0);
  EXPECT_TRUE(d.name.empty());
  EXPECT_TRUE(d.list_normal_ai.empty());
  EXPECT_TRUE(d.list_sea_ai.empty());
  // The mode is written after the nulls in the text, so a null member does not stop the rest of
  // the object from being read.
  EXPECT_EQ(d.mymode, mode::sea);
}

TEST(level_designs, a_mode_outside_the_eight_maps_so_the_battle_can_refuse_that_level) {
  auto r = parse_level_designs(R"([{"mymode":0},{"mymode":9},{"mymode":-1}])");
  ASSERT_TRUE(r) << r.error;
  EXPECT_TRUE(r.value->at(0).mode_is_known());
  // The number 9 survives in the enum unchanged, so code that switches on mymode has to ask
  // mode_is_known first.
  EXPECT_EQ(static_cast<int>(r.value->at(1).mymode), 9);
  EXPECT_FALSE(r.value->at(1).mode_is_known());
  EXPECT_FALSE(r.value->at(2).mode_is_known());
}

TEST(level_designs, wrong_types_are_errors_naming_the_member) {
  struct bad {
    const char* doc;
    const char* field;
  };
  // Indices in the path count from zero: in "[0].list_normal_ai[1]" the refused 3 is the second
  // entry of the first level's list. Text that is not JSON, and JSON whose top value is not an
  // array, are both reported as "(document)".
  for (auto c : {bad{R"([{"list_normal_ai":["tank",3]}])", "[0].list_normal_ai[1]"},
                 bad{R"([{},{"list_sea_ai":"boat"}])", "[1].list_sea_ai"},
                 bad{R"([{"mymode":"night"}])", "[0].mymode"},
                 bad{R"([{"speed_vanet_commonder":true}])", "[0].speed_vanet_commonder"},
                 bad{R"([{"name":5}])", "[0].name"},
                 bad{R"({"mymode":0})", "(document)"},
                 bad{"found", "(document)"}}) {
    auto r = parse_level_designs(c.doc);
    EXPECT_FALSE(r) << c.doc;
    // rfind with start position 0 can only match at the very beginning, so this is a prefix test:
    // the path and ": " are fixed, the wording after them is free.
    EXPECT_EQ(r.error.rfind(std::string(c.field) + ": ", 0), 0u) << c.doc << " -> " << r.error;
  }
}

TEST(level_designs, a_repeated_key_weights_the_draw) {
  // The result holds indices into templates, not names. Here tank is 1 and jeep is 2, so the two
  // "tank" entries give 1, 1 and an even pick among the five entries lands on tank two times in
  // five.
  const std::vector<std::string> templates = {"truck", "tank", "jeep"};
  const std::vector<std::string> list = {"tank", "tank", "jeep", "", "no_such_kind"};
  // One entry per chance; unknown and empty entries take the first template.
  EXPECT_EQ(build_draw_list(list, templates), (std::vector<size_t>{1, 1, 2, 0, 0}));
  // Two templates carrying one key: the first one wins.
  const std::vector<std::string> twice = {"jeep", "jeep"};
  EXPECT_EQ(build_draw_list(std::vector<std::string>{"jeep"}, twice), (std::vector<size_t>{0}));
  // An empty list gives an empty result, not the first template, so a caller has to check for that
  // before picking an entry.
  EXPECT_TRUE(build_draw_list({}, templates).empty());
}

TEST(json_validation, exactly_one_value) {
  // A bare number, string or null counts as a whole document, and white space around it is
  // allowed; a second value or a trailing comma is not.
  for (auto ok : {"123", "  [1]  ", "null", "\"x\"", "{\"a\":1}\n"}) EXPECT_TRUE(ValidateJSON(ok)) << ok;
  for (auto bad : {"found", "", "{", "[1] [2]", "1,"}) EXPECT_FALSE(ValidateJSON(bad)) << bad;
}

class enemy_catalogue_test : public test::store_test {};

TEST_F(enemy_catalogue_test, one_record_writes_the_same_min_and_max) {
  auto r = parse_enemy_catalogue(R"([{"uniqe_name":"tank","score":44,"maxhealth":100,"speed":5}])");
  ASSERT_TRUE(r) << r.error;
  store_enemy_catalogue(prefs(), *r.value);
  // Both "damage" keys are filled from maxhealth: the result is 100, not the score 44 or the speed
  // 5.
  EXPECT_FLOAT_EQ(prefs().get_float("min_enemy_damage"), 100);
  EXPECT_FLOAT_EQ(prefs().get_float("max_enemy_damage"), 100);
  EXPECT_EQ(prefs().get_int("tank_score"), 44);
  EXPECT_EQ(prefs().get_string("tank_score_hash"), safe_calculator::GenerateHash("44"));
  EXPECT_FLOAT_EQ(prefs().get_float("tank_speed"), 5);
  // The float is hashed as "100", without decimals; a text such as "100.000000" would give another
  // digest.
  EXPECT_EQ(prefs().get_string("tank_maxhealth_hash"), safe_calculator::GenerateHash("100"));
}

TEST_F(enemy_catalogue_test, extremes_over_the_document_and_the_empty_document) {
  std::vector<strct_enemy_data> records = {{"jeep", 12, 60, 9}, {"tank", 44, 220, 5},
                                           {"truck", 20, 100, 7}};
  store_enemy_catalogue(prefs(), records);
  EXPECT_FLOAT_EQ(prefs().get_float("min_enemy_damage"), 60);
  EXPECT_FLOAT_EQ(prefs().get_float("max_enemy_damage"), 220);
  // With no records both keys are still written, as 999 and 0. The earlier 60 and 220 do not
  // survive, and the minimum is then greater than the maximum.
  store_enemy_catalogue(prefs(), {});
  EXPECT_FLOAT_EQ(prefs().get_float("min_enemy_damage"), 999);
  EXPECT_FLOAT_EQ(prefs().get_float("max_enemy_damage"), 0);
}

TEST_F(enemy_catalogue_test, server_keys_with_quotes_are_stored_as_they_are) {
  const std::string odd = R"(o'neil"; DROP TABLE prefs; --)";
  std::vector<strct_enemy_data> records = {{odd, 7, 50, 3}, {"tank", 44, 220, 5}};
  store_enemy_catalogue(prefs(), records);
  // Needed before reopen, which drops writes that are still pending.
  ASSERT_TRUE(prefs().flush());
  auto& reread = reopen();
  EXPECT_EQ(reread.get_int(odd + "_score"), 7);
  EXPECT_EQ(reread.get_string(odd + "_score_hash"), safe_calculator::GenerateHash("7"));
  // The plain record after the odd one shows that the quotes and the semicolon did not cut the
  // batch short.
  EXPECT_EQ(reread.get_int("tank_score"), 44);
}

}  // namespace
}  // namespace game
