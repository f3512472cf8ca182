/*
 * Checks units that turn into other units: a cloner that is replaced by a group of copies, and a
 * joker that becomes another kind from its candidate list. Both act on a timer, about 10 s for the
 * cloner and 3 s for the joker, so the tests place a unit, run past that time and count the units
 * by kind. The original is destroyed in the change, so tests keep a handle or a copied id for what
 * they need afterwards.
 */
#include "abilities_fixture.hpp"

#include "game/battle/abilities/unit_transforms.hpp"

using namespace game;
using namespace game::test;

TEST_F(abilities_test, a_clone_group_of_3_from_a_unit_with_10_health_has_one_real_copy_and_two_decoys) {
  start_abilities();
  ai_movement& u = standing("cloner", {0, 0, 20});
  ASSERT_EQ(u.clon_number, 3);
  const float full = u.maxhealth;
  const float speed = u.agent->speed();
  // Decoys have a maximum of 20, so only a larger original maximum lets the loop below tell the
  // real copy from them.
  ASSERT_GT(full, 20.f);
  u.health = 10;
  const glm::vec3 centre = u.owner().position();
  engine::ref<ai_movement> h = u.handle<ai_movement>();
  run(10.1);
  EXPECT_FALSE(h.get());
  auto copies = units("cloner");
  ASSERT_EQ(copies.size(), 3u);
  int real = 0, decoys = 0;
  for (ai_movement* c : copies) {
    EXPECT_FALSE(c->flags.is_clon_mode);
    EXPECT_NEAR(glm::distance(glm::vec2(c->owner().position().x, c->owner().position().z),
                              glm::vec2(centre.x, centre.z)), 5.f, 1.5f);
    // The real copy has full health even though the original was down to 10.
    if (c->maxhealth == full && c->health == full) {
      ++real;
    } else {
      ++decoys;
      EXPECT_EQ(c->maxhealth, 20.f);
      EXPECT_LE(c->health, 20.f);
      EXPECT_FLOAT_EQ(c->first_speed, speed * 1.4f);
    }
  }
  EXPECT_EQ(real, 1);
  EXPECT_EQ(decoys, 2);
  EXPECT_TRUE(events("death").empty());
  // Stopped so that they cannot drive off the field during the next 11 s, which is longer than one
  // cloning delay.
  for (ai_movement* c : copies)
    if (auto* a = c->agent.get()) a->set_stopped(true);
  run(11);
  EXPECT_EQ(units("cloner").size(), 3u);  // the copies do not clone again
}

TEST_F(abilities_test, clones_are_not_made_from_an_empty_group_nor_from_a_dead_unit) {
  start_abilities();
  ai_movement& empty = standing("cloner", {0, 0, 20});
  // Set before the first frame after placement; with no copies to make, the unit must remain
  // instead of vanishing.
  empty.clon_number = 0;
  ai_movement& dying = standing("cloner", {10, 0, 20});
  engine::ref<ai_movement> e = empty.handle<ai_movement>();
  dying.take_damage(dying.maxhealth + 1, "oghab");
  run(10.5);
  ASSERT_TRUE(e.get());
  EXPECT_TRUE(e->alive());
  EXPECT_EQ(units("cloner").size(), 1u);
  EXPECT_EQ(events("death").size(), 1u);
}

TEST_F(abilities_test, a_joker_draws_only_kinds_other_than_jokers_and_ambulances) {
  lvl_design d;
  d.list_normal_ai = {"joker", "truck", "tank", "truck"};
  d.list_especial_ai = {"ambulance", "joker", "healer"};
  // The normal list comes first, then the special one, and the repeated "truck" is kept.
  EXPECT_EQ(joker_candidates(d), (std::vector<std::string>{"truck", "tank", "truck", "healer"}));
}

TEST_F(abilities_test, a_joker_whose_level_holds_one_other_kind_becomes_that_kind_every_3_s) {
  start_abilities();  // the level's lists: "truck"
  ai_movement& u = standing("joker", {0, 0, 20});
  EXPECT_EQ(u.all_key_item_joker, std::vector<std::string>{"truck"});
  u.health = u.maxhealth * 0.5f;
  run(3.1);
  auto trucks = units("truck");
  ASSERT_EQ(trucks.size(), 1u);
  EXPECT_TRUE(units("joker").empty());
  EXPECT_TRUE(trucks[0]->flags.is_joker);
  // The share of health carries over, not the amount: half of the joker's maximum becomes half of
  // the truck's.
  EXPECT_FLOAT_EQ(trucks[0]->health, trucks[0]->maxhealth * 0.5f);
  run(3);
  EXPECT_EQ(units("truck").size(), 1u);
  EXPECT_EQ(events("spawn").back()["spawner"], "joker");
}

TEST_F(abilities_test, a_joker_with_no_valid_candidate_stays_and_one_with_some_draws_again) {
  start_abilities();
  ai_movement& stuck = standing("joker", {0, 0, 20});
  stuck.all_key_item_joker = {"boat", "no_such_kind"};  // no vehicle template for either
  ai_movement& lucky = standing("joker", {10, 0, 20});
  lucky.all_key_item_joker = {"boat", "tank"};
  engine::ref<ai_movement> s = stuck.handle<ai_movement>();
  // Read now, since the unit is replaced during the run.
  const int lucky_id = lucky.unit_id;
  // At one draw every 3 s, 40 s give about 13 draws, so a first draw of "boat" does not keep the
  // second joker from becoming a tank.
  run(40);
  ASSERT_TRUE(s.get());
  EXPECT_TRUE(s->alive());
  EXPECT_EQ(units("joker").size(), 1u);
  int changes = 0;
  for (const auto& e : events("spawn"))
    if (e.value("from", -1) == lucky_id) {
      ++changes;
      EXPECT_EQ(e["kind"], "tank");
    }
  EXPECT_EQ(changes, 1);
}
