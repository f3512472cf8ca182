/*
 * Checks the items that units carry by standing a carrier on a missile's path, letting the clock
 * run and reading the battle's event log. Each test starts with start_abilities, and the tests
 * that loop over cases call it again per case, because their counts expect an empty log. Where
 * arming is not under test, the item's repeating toggle is cancelled and its flag set by hand, so
 * the result depends only on the condition being checked. The later tests cover items that act on
 * missiles' aim or on neighbouring units, and the night flare.
 */
#include "abilities_fixture.hpp"

#include "game/battle/abilities/anti_item.hpp"
#include "game/battle/abilities/diverters.hpp"
#include "game/battle/abilities/healer_mngr.hpp"
#include "game/battle/abilities/laser_mngr.hpp"
#include "game/battle/abilities/tesla_mngr.hpp"

using namespace game;
using namespace game::test;

namespace {

// A missile's path that crosses the volume of an item on a unit standing at (0, 0, 20).
constexpr glm::vec3 path_from{0.f, 3.f, 45.f}, path_to{0.f, 0.f, -5.f};

// Adds each comparison as 0 or 1. The default given to value() makes an entry without "by" count
// as 0 instead of throwing.
int count_by(const std::vector<nlohmann::ordered_json>& all, const char* by) {
  int n = 0;
  for (const auto& e : all) n += e.value("by", "") == by;
  return n;
}

}  // namespace

// The list holds only "hoot", and only_item_can turns its meaning round: false spares the listed
// kind and shoots "oghab", true shoots "hoot" and spares "oghab".
TEST_F(abilities_test, an_anti_air_gun_shoots_or_spares_by_its_list) {
  struct row {
    bool only_item_can;
    const char* kind;
    bool shot;
  };
  for (const row r : {row{false, "oghab", true}, row{false, "hoot", false}, row{true, "hoot", true},
                      row{true, "oghab", false}}) {
    SCOPED_TRACE(std::string(r.kind) + (r.only_item_can ? " only listed" : " all but listed"));
    start_abilities();
    ai_movement& u = standing("antiair", {0, 0, 20});
    auto* gun = item_of<anti_item>(u);
    ASSERT_TRUE(gun);
    // The table's expected results hold only for this exact list, so a changed template stops the
    // test here instead of failing row by row.
    ASSERT_EQ(gun->nm_selected, std::vector<std::string>{"hoot"});
    gun->only_item_can = r.only_item_can;
    run(0.1);
    gun->cancel_repeat(&anti_item::toggle_active);
    gun->anti_obj_active = true;
    missile(r.kind, path_from, path_to);
    run(0.6);
    EXPECT_EQ(events("shoot_down").size(), r.shot ? 1u : 0u);
  }
}

// A single flag covers both reasons for passing. With busy false the gun is unarmed and unlocked;
// with busy true it is armed but already holds a lock, so exactly one thing keeps it from
// shooting.
TEST_F(abilities_test, a_missile_passes_a_gun_that_is_disarmed_or_busy) {
  for (const bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "busy" : "disarmed");
    start_abilities();
    ai_movement& u = standing("antiair", {0, 0, 20});
    auto* gun = item_of<anti_item>(u);
    run(0.1);
    // Left running, the toggle could arm the "disarmed" gun during the 2 s below, since a gun is
    // armed about one second after it is placed.
    gun->cancel_repeat(&anti_item::toggle_active);
    gun->anti_obj_active = busy;
    gun->target_lock = busy;
    missile("oghab", path_from, path_to);
    run(2);
    EXPECT_TRUE(events("shoot_down").empty());
    // The missile's own explosion shows that it flew to its end, so the empty shoot_down list does
    // not merely mean it was still on its way.
    EXPECT_EQ(count_by(events("explosion"), "missile"), 1);
  }
}

// Here the toggle is left alone: the gun starts unarmed and must be armed at 1.05 s, just past its
// first switch.
TEST_F(abilities_test, the_gun_is_armed_every_other_second_and_shows_its_tracer_while_busy) {
  start_abilities();
  ai_movement& u = standing("antiair", {0, 0, 20});
  auto* gun = item_of<anti_item>(u);
  EXPECT_FALSE(gun->anti_obj_active);
  run(1.05);
  EXPECT_TRUE(gun->anti_obj_active);
  missile("oghab", {0.f, 3.f, 30.f}, path_to);  // inside its volume at once
  run(0.2);
  ASSERT_EQ(events("shoot_down").size(), 1u);
  EXPECT_EQ(events("shoot_down")[0]["by"], "anti_air");
  EXPECT_TRUE(gun->target_lock);
  EXPECT_TRUE(gun->trace->active_self());
  // The lock and the tracer go together: both are on 0.2 s after the launch and both are off by
  // 0.7 s.
  run(0.5);
  EXPECT_FALSE(gun->target_lock);
  EXPECT_FALSE(gun->trace->active_self());
  EXPECT_EQ(count_by(events("explosion"), "missile"), 0);
}

// Three missiles fly side by side, one unit apart in x. Two are on the laser's list, so both must
// fall within the same 0.3 s; the laser has no lock that limits it to one target.
TEST_F(abilities_test, a_laser_burns_only_the_listed_kinds_while_armed_and_draws_its_beam) {
  start_abilities();
  ai_movement& u = standing("laser", {0, 0, 20});
  auto* laser = item_of<laser_mngr>(u);
  ASSERT_TRUE(laser);
  run(0.1);
  laser->cancel_repeat(&laser_mngr::toggle_active);
  laser->laser_active = true;
  missile("oghab", path_from, path_to);
  missile("fajr", path_from + glm::vec3(1, 0, 0), path_to);
  missile("fateh110", path_from - glm::vec3(1, 0, 0), path_to);  // not on its list
  run(0.3);
  EXPECT_EQ(events("shoot_down").size(), 2u);
  EXPECT_TRUE(laser->laser_render->enabled());
  EXPECT_EQ(laser->laser_render->line.points.size(), 2u);
  // The beam outlasts the hits for a moment: it is still drawn at 0.3 s and must be off by 0.9 s.
  run(0.6);
  EXPECT_FALSE(laser->laser_render->enabled());
}

TEST_F(abilities_test, items_of_a_dead_owner_do_nothing) {
  start_abilities();
  ai_movement& u = standing("antiair", {0, 0, 20});
  auto* gun = item_of<anti_item>(u);
  run(0.1);
  gun->cancel_repeat(&anti_item::toggle_active);
  gun->anti_obj_active = true;
  // One more than the maximum kills the unit whatever its kind's health is. The gun stays armed
  // and "oghab" is a kind it shoots, so only the owner's death can hold it back.
  u.take_damage(u.maxhealth + 1, "oghab");
  missile("oghab", path_from, path_to);
  run(1);
  EXPECT_TRUE(events("shoot_down").empty());
}

TEST_F(abilities_test, a_radar_sends_a_guided_missile_6_units_away_once_and_a_grabber_then_passes_it) {
  start_abilities();
  ai_movement& radar = standing("radar", {0, 0, 20});
  standing("radar", {0, 0, 8});     // a second radar further along the path
  standing("grabber", {0, 0, 2});   // and a grabber
  ai_movement& locked = standing("truck", {8, 0, -20});
  shelikmissile& m = missile("fajr", path_from, locked.owner().position());
  m.iam_folower = true;
  m.obj_follow = locked.owner().handle();
  // The handle can tell whether the missile still exists, which the plain reference m cannot, so
  // it is checked before m is read again.
  engine::ref<engine::object> mo = m.owner().handle();
  // Steps one frame at a time, for at most 120 frames or 2 s, and stops in the frame of the
  // diversion, so the fields below are read before the missile flies on.
  for (int i = 0; i < 120 && events("divert").empty(); ++i) w().frame(1.0 / 60.0);
  ASSERT_EQ(events("divert").size(), 1u);
  ASSERT_TRUE(mo.get());
  EXPECT_TRUE(m.is_freak);
  EXPECT_FALSE(m.obj_follow.get());
  // Copied now, because the missile explodes during the run below and must not be read after it.
  const glm::vec3 to = m.hit;
  EXPECT_EQ(to.y, 0.f);
  const glm::vec3 r = radar.owner().position();
  // The distance is taken over x and z only, since the new aim point lies on the ground at y = 0.
  EXPECT_NEAR(glm::distance(glm::vec2(to.x, to.z), glm::vec2(r.x, r.z)), 6.f, 1e-3f);
  run(3);
  EXPECT_EQ(events("divert").size(), 1u);
  auto ex = events("explosion");
  ASSERT_EQ(count_by(ex, "missile"), 1);
  for (const auto& e : ex) {
    if (e.value("by", "") != "missile") continue;
    EXPECT_LE(glm::distance(glm::vec3(e["point"][0], e["point"][1], e["point"][2]), to), 1.5f);
  }
}

TEST_F(abilities_test, a_grabber_pulls_a_guided_missile_for_a_moment_and_it_follows_its_enemy_again) {
  start_abilities();
  ai_movement& grab = standing("grabber", {0, 0, 20});
  ai_movement& locked = standing("truck", {20, 0, -5});
  shelikmissile& m = missile("fajr", path_from, locked.owner().position());
  m.iam_folower = true;
  m.obj_follow = locked.owner().handle();
  // Set so that the check for false below proves that the grabber clears it.
  m.warhead.is_slower = true;
  int frames = 0;
  while (events("divert").empty() && frames++ < 60) w().frame(1.0 / 60.0);
  ASSERT_EQ(events("divert").size(), 1u);
  const auto d = events("divert")[0];
  const glm::vec3 g = grab.owner().position();
  EXPECT_NEAR(float(d["to"][0]), g.x, 1e-3f);
  EXPECT_NEAR(float(d["to"][2]), g.z, 1e-3f);
  EXPECT_TRUE(m.is_freak);
  EXPECT_FALSE(m.warhead.is_slower);
  // Unlike a radar, the grabber leaves the followed unit in place. That is why hit is the
  // grabber's position for this frame only and the truck's again one frame later.
  EXPECT_TRUE(m.obj_follow.get());
  w().frame(1.0 / 60.0);
  EXPECT_EQ(m.hit, locked.owner().position());
}

TEST_F(abilities_test, an_electric_tower_boosts_its_neighbours_once_from_22_s_but_not_if_its_owner_died) {
  for (const bool owner_dies : {false, true}) {
    SCOPED_TRACE(owner_dies ? "owner dies at 10 s" : "owner lives");
    start_abilities();
    // Held by handle because in the second case the tower is destroyed before the checks at 22.1
    // s.
    engine::ref<ai_movement> tower = standing("tesla", {0, 0, 20}).handle<ai_movement>();
    ai_movement& truck = standing("truck", {4, 0, 20});
    ai_movement& rescue = standing("ambulance", {-4, 0, 20});
    const float speed = truck.agent->speed();
    run(10);
    if (owner_dies) tower->take_damage(tower->maxhealth + 1, "oghab");
    // The clock stands at 21.9 s here and at 22.1 s after the next run, one check on each side of
    // the 22 s mark.
    run(11.9);
    EXPECT_FALSE(truck.teslaspeedchanged);
    run(0.2);
    EXPECT_EQ(truck.teslaspeedchanged, !owner_dies);
    EXPECT_FALSE(rescue.teslaspeedchanged);
    if (tower.get()) EXPECT_FALSE(tower->teslaspeedchanged);  // a dead one's wreck is gone by now
    run(3);
    // A single boost gives 1.5 times the speed; a second one in the 3 s since would have given
    // 2.25 times.
    EXPECT_FLOAT_EQ(truck.agent->speed(), owner_dies ? speed : speed * 1.5f);
    EXPECT_EQ(states(truck.unit_id, "tesla", "start").size(), owner_dies ? 0u : 1u);
  }
}

TEST_F(abilities_test, a_healer_heals_damaged_neighbours_but_not_other_healers) {
  start_abilities();
  ai_movement& healer = standing("healer", {0, 0, 20});
  ai_movement& other = standing("healer", {3, 0, 20});
  ai_movement& truck = standing("truck", {-3, 0, 20});
  // With 10 a time, the truck goes from 25 below its maximum to 15 below at once, then up to the
  // maximum, where it stops. The other healer is as close and as damaged but keeps its 25.
  item_of<healer_mngr>(healer)->heal_amount = 10;
  truck.health = truck.maxhealth - 25;
  other.health = other.maxhealth - 25;
  run(0.1);
  EXPECT_FLOAT_EQ(truck.health, truck.maxhealth - 15);
  run(5);
  EXPECT_FLOAT_EQ(truck.health, truck.maxhealth);
  EXPECT_FLOAT_EQ(other.health, other.maxhealth - 25);
}

TEST_F(abilities_test, the_night_flare_reveals_live_units_and_starts_over_at_the_end_of_its_sweep) {
  start_abilities(4);
  engine::object* flare = ai().monavar.get();
  ASSERT_TRUE(flare);
  ASSERT_TRUE(flare->active_in_hierarchy());
  const glm::vec3 start = flare->position();
  ai_movement& u = standing("truck", {start.x + 20, 0, 20});
  ai_movement& dead = standing("truck", {start.x + 20, 0, 30});
  u.model_base->set_active(false);
  dead.take_damage(dead.maxhealth + 1, "oghab");
  // At 15 units a second the flare covers 24 units in 1.6 s, enough to pass the units 20 units
  // along its way. The 5 s reveal is then over by 6.6 s.
  run(1.6);
  EXPECT_TRUE(u.model_base->active_self());
  EXPECT_EQ(states(u.unit_id, "reveal", "start").size(), 1u);
  EXPECT_TRUE(states(dead.unit_id, "reveal", "start").empty());
  run(5);
  EXPECT_FALSE(u.model_base->active_self());
  // The sweep runs 120 units at 15 a second and comes back to its start.
  bool restarted = false;
  for (int i = 0; i < 10 * 60 && !restarted; ++i) {
    const float x = flare->position().x;
    w().frame(1.0 / 60.0);
    // The flare moves forward 0.25 units a frame, so a drop in x of more than 1 can only be the
    // jump back to the start. The sweep takes 120 / 15 = 8 s, within the loop's limit of 10 s.
    restarted = flare->position().x < x - 1.f;
  }
  EXPECT_TRUE(restarted);
}

TEST_F(abilities_test, an_items_looks_hide_with_its_units_model_while_the_item_keeps_working) {
  start_abilities();
  ai_movement& u = standing("antiair", {0, 0, 20});
  auto* gun = item_of<anti_item>(u);
  engine::object* looks = gun->owner().find_child("looks");
  ASSERT_TRUE(looks);
  run(0.1);
  EXPECT_TRUE(looks->active_self());
  // Hiding the model must take the item's looks with it but not its work, so the same armed gun
  // still has to bring the missile down.
  u.model_base->set_active(false);  // a night unit not yet revealed
  gun->cancel_repeat(&anti_item::toggle_active);
  gun->anti_obj_active = true;
  missile("oghab", path_from, path_to);
  run(0.6);
  EXPECT_FALSE(looks->active_self());
  EXPECT_EQ(events("shoot_down").size(), 1u);
}
