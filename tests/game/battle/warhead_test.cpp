/*
 * Runs missiles, sub-munitions, mines and a push in a stepped battle and checks whom they hurt and
 * what they leave behind. A test starts a battle, places units, launches through the fixture,
 * advances time, then reads the logged events, unit health and tagged objects. A missile whose
 * start and target are the same point bursts in the next frame, so many tests override its fields
 * between launching it and that frame. References to units and mines die with their objects, so
 * anything needed afterwards is copied or held by handle first.
 */
#include "launch_fixture.hpp"

#include "game/battle/launch/addforce.hpp"
#include "game/battle/launch/launch_tunables.hpp"
#include "game/battle/launch/mine_mngr.hpp"
#include "game/battle/launch/multi_explode.hpp"

using namespace game;
using namespace game::test;

namespace {
// Missiles and sub-munitions log under the same "explosion" name, so tests filter by source before
// counting. Order is kept, so element 0 is the earliest match. The events are const, and a const
// nlohmann lookup does not add a missing key, so an event passed in must have a "by" field.
std::vector<nlohmann::ordered_json> by(const std::vector<nlohmann::ordered_json>& all, const char* who) {
  std::vector<nlohmann::ordered_json> out;
  for (const auto& e : all)
    if (e["by"] == who) out.push_back(e);
  return out;
}
}  // namespace

TEST_F(launch_test, a_missile_that_cannot_arrive_vanishes_after_ten_seconds_without_a_blast) {
  start_battle();
  // 462 / 40 is about 11.6 s of flight, so the missile is still under way when its ten seconds run
  // out.
  shelikmissile& m = missile("oghab", {-13.5f, 3.f, -62.f}, {-13.5f, 0.f, 400.f});  // 462 away at 40
  // A handle can be asked whether the object still exists; the reference m cannot once the owner
  // is gone.
  engine::ref<engine::object> o = m.owner().handle();
  run(9.9);
  EXPECT_TRUE(o.get());
  // 9.9 + 0.2 = 10.1 s, so the two checks lie on either side of the limit.
  run(0.2);
  EXPECT_FALSE(o.get());
  EXPECT_TRUE(events("explosion").empty());
}

TEST_F(launch_test, a_missile_flies_to_its_point_and_a_guided_one_to_where_its_unit_died) {
  start_battle();
  const glm::vec3 hit{-10.f, 0.f, -5.f};
  missile("fajr", {-13.5f, 3.f, -62.f}, hit);
  run(2);
  auto ex = by(events("explosion"), "missile");
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_LE(glm::distance(glm::vec3(ex[0]["point"][0], ex[0]["point"][1], ex[0]["point"][2]), hit), 1.f);

  ai_movement& u = place("truck", {10.f, 0.f, 20.f});
  shelikmissile& g = missile("fateh110", {-13.5f, 3.f, -62.f}, {0, 0, 0});
  // The fixed target {0, 0, 0} is about 22 from the truck's starting place, so a blast within 1.5
  // of the truck's last position can only come from following it.
  g.iam_folower = true;
  g.obj_follow = u.owner().handle();
  run(0.5);
  // Copied before the destroy, because u belongs to the object that is about to go.
  const glm::vec3 last = u.owner().position();
  w().destroy(u.owner());
  run(3);
  ex = by(events("explosion"), "missile");
  // The event list still holds the first missile's blast, so the guided one is at index 1.
  ASSERT_EQ(ex.size(), 2u);
  EXPECT_LE(glm::distance(glm::vec3(ex[1]["point"][0], ex[1]["point"][1], ex[1]["point"][2]), last), 1.5f);
}

TEST_F(launch_test, a_land_cluster_blast_hurts_each_unit_once_and_scatters_a_ring_per_unit) {
  start_battle();
  const glm::vec3 hit{-10.f, 0.5f, 0.f};
  // The outer tanks are about 3.6 from the blast, inside the radius of 7. The -0.5 puts them on
  // the ground, since the blast point is half a unit up.
  for (float dx : {-3.f, 0.f, 3.f}) place("tank", hit + glm::vec3(dx, -0.5f, 2.f));
  place("tank", hit + glm::vec3(30.f, -0.5f, 0.f));  // outside the radius
  w().frame(1.0 / 60.0);
  missile("tochka", hit, hit);  // radius 7, four sub-munitions per ring
  w().frame(1.0 / 60.0);
  auto ex = by(events("explosion"), "missile");
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_EQ(ex[0]["units"].size(), 3u);
  // Three units hit times four per ring gives 12; the tank 30 away adds no ring.
  EXPECT_EQ(ex[0]["submunitions"], 12);
  EXPECT_EQ(tagged("submunition").size(), 12u);
  auto damage = events("damage");
  ASSERT_EQ(damage.size(), 3u);
  for (const auto& d : damage) EXPECT_EQ(d["amount"], 80.f);
  EXPECT_NE(w().find("crater"), nullptr);
  EXPECT_NE(w().find("missile_explosion"), nullptr);
  run(10.1);
  EXPECT_EQ(w().find("crater"), nullptr) << "craters last 10 s";
  EXPECT_EQ(w().find("missile_explosion"), nullptr) << "the explosion removes itself";
}

TEST_F(launch_test, a_fire_warhead_burns_the_units_standing_in_it_for_seven_seconds) {
  start_battle();
  const glm::vec3 hit{-10.f, 0.f, 0.f};
  ai_movement& u = place("tank", hit + glm::vec3(1.f, 0.f, 0.f));
  // Stopped so that it stays in the fire; a tank that drove off would end the burning early.
  u.agent.get()->set_stopped(true);
  w().frame(1.0 / 60.0);
  missile("sejil_fire", hit, hit);
  run(1);
  EXPECT_TRUE(u.is_fireing);
  // The blast's own hit comes first; what follows is the burning, booked to the missile.
  auto damage = events("damage");
  // Without a second event the loop below would check nothing and the test would pass with no
  // burning at all.
  ASSERT_GE(damage.size(), 2u);
  EXPECT_FLOAT_EQ(damage[0]["amount"].get<float>(), record("sejil_fire").damage);
  for (size_t i = 1; i < damage.size(); ++i) {
    EXPECT_EQ(damage[i]["unit"], u.unit_id);
    EXPECT_EQ(damage[i]["source"], "sejil_fire");
    EXPECT_FLOAT_EQ(damage[i]["amount"].get<float>(), record("sejil_fire").extera_damage);
  }
  EXPECT_NE(w().find("fire_after"), nullptr);
  // 1 + 6.2 = 7.2 s since the shot, just past the seven seconds of fire.
  run(6.2);
  EXPECT_EQ(w().find("fire_after"), nullptr);
}

TEST_F(launch_test, a_sea_blast_with_no_enemy_only_splashes) {
  // Battle 5 is the sea one. The same "tochka" that scatters twelve sub-munitions over three tanks
  // on land must scatter none here.
  start_battle(5);
  const glm::vec3 hit{0.f, 0.f, 10.f};
  missile("tochka", hit, hit);
  w().frame(1.0 / 60.0);
  auto ex = by(events("explosion"), "missile");
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_TRUE(ex[0]["splash"].get<bool>());
  EXPECT_EQ(ex[0]["submunitions"], 0);
  EXPECT_NE(w().find("water_splash"), nullptr);
  EXPECT_EQ(w().find("missile_explosion"), nullptr);
  EXPECT_EQ(w().find("crater"), nullptr);
  EXPECT_TRUE(tagged("submunition").empty());
}

TEST_F(launch_test, at_sea_a_wide_missile_hurts_only_within_two_and_spares_the_submarine) {
  start_battle(5);
  const glm::vec3 hit{0.f, 0.f, 10.f};
  ai_movement& near = place("boat", hit + glm::vec3(1.5f, 0, 0));
  ai_movement& far = place("boat", hit + glm::vec3(-6.f, 0, 0));
  ai_movement& sub = place("submarine", hit + glm::vec3(0, 0, 1.f));
  w().frame(1.0 / 60.0);
  shelikmissile& m = missile("fajr", hit, hit);
  // Widened after launch but before the frame that bursts it. The far boat at 6 lies inside 10 but
  // outside 2, so it tells the two radii apart. The submarine at 1 is nearer than the boat that is
  // hit, so distance cannot be what spares it.
  m.radius = 10;
  w().frame(1.0 / 60.0);
  auto ex = by(events("explosion"), "missile");
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_FLOAT_EQ(ex[0]["radius"].get<float>(), 2.f);
  ASSERT_EQ(ex[0]["units"].size(), 1u);
  EXPECT_EQ(ex[0]["units"][0], near.unit_id);
  EXPECT_LT(near.health, near.maxhealth);
  EXPECT_EQ(far.health, far.maxhealth);
  EXPECT_EQ(sub.health, sub.maxhealth);
}

TEST_F(launch_test, a_torpedo_bursts_on_touching_a_submarine_and_hurts_it) {
  start_battle(5);
  ai_movement& sub = place("submarine", {0.f, 0.f, 10.f});
  // Held still at x = 0 on the torpedo's lane, which runs from x = -69 to 42 at the same z. A
  // burst at x below 0 therefore means contact on the near side.
  sub.agent.get()->set_stopped(true);
  w().frame(1.0 / 60.0);
  shelikmissile& t = missile("hoot", {-69.f, -1.24f, 10.f}, {42.f, -1.24f, 10.f});
  run(4);
  auto ex = by(events("explosion"), "missile");
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_LT(ex[0]["point"][0].get<float>(), 0.f) << "on contact, before the lane's end";
  EXPECT_LT(sub.health, sub.maxhealth);
  (void)t;
}

TEST_F(launch_test, mines_lie_on_a_ring_of_five_at_even_angles) {
  // Zero mines is a case of its own: nothing is laid, and the loop with the division by n does not
  // run.
  for (int n : {0, 3}) {
    start_battle();
    const glm::vec3 hit{-10.f, 0.f, 0.f};
    shelikmissile& m = missile("shahab_mine", hit, hit);
    m.warhead.nm_mine = n;
    w().frame(1.0 / 60.0);
    auto mines = tagged("mine");
    ASSERT_EQ(mines.size(), size_t(n));
    for (int i = 0; i < n; ++i) {
      // For n = 3 the angles are 0, about 2.09 and about 4.19, giving offsets (5, 0), (-2.5, 4.33)
      // and (-2.5, -4.33) in x and z. Mines are compared by index, so the order they are laid in
      // matters too.
      const float a = (6.2831855f / float(n)) * float(i);
      expect_near(mines[size_t(i)]->position(), hit + glm::vec3(5.f * std::cos(a), 0.f, 5.f * std::sin(a)));
      EXPECT_FLOAT_EQ(mines[size_t(i)]->get<mine_mngr>()->damage, record("shahab_mine").extera_damage);
    }
  }
}

TEST_F(launch_test, a_mine_blinks_and_blows_up_under_a_unit) {
  start_battle();
  const glm::vec3 hit{-10.f, 0.f, 0.f};
  shelikmissile& m = missile("shahab_mine", hit, hit);
  m.warhead.nm_mine = 1;
  w().frame(1.0 / 60.0);
  auto* mine = tagged("mine")[0]->get<mine_mngr>();
  // The lamp is sampled at about 1.05 s and 2.05 s, which catches it lit and then dark.
  run(1.05);
  EXPECT_TRUE(mine->activated);
  EXPECT_TRUE(mine->mymeshrender.get()->materials[0].emission_enabled);
  run(1.0);
  EXPECT_FALSE(mine->mymeshrender.get()->materials[0].emission_enabled);
  // Placed only after the mine has been seen activated. Once this tank sets it off the mine is
  // gone, so the pointer must not be used after the next run.
  ai_movement& u = place("tank", mine->owner().position());
  run(0.2);
  EXPECT_TRUE(tagged("mine").empty());
  EXPECT_FLOAT_EQ(u.health, u.maxhealth - record("shahab_mine").extera_damage);
}

// Fires a sub-munition on its own, without the missile blast that would normally scatter it.
class submunition_test : public launch_test {
protected:
  // Borrows the prefab from a "tochka" missile. The prefab is copied out before the owner is
  // destroyed, since m goes with it, and no frame runs in between, so the missile neither flies
  // nor logs anything.
  engine::prefab submunition() {
    shelikmissile& m = missile("tochka", {-13.5f, 3.f, -62.f}, {-13.5f, 0.f, 400.f});
    engine::prefab p = m.prefab_muti_expl;
    w().destroy(m.owner());
    return p;
  }
  // A null spare becomes an empty reference, meaning no unit is passed over. Damage is set after
  // creation, before the next frame can use it.
  multi_explode& shoot(glm::vec3 from, glm::vec3 to, ai_movement* spare, float damage = 40.f) {
    engine::ref<ai_movement> s = spare ? spare->handle<ai_movement>() : engine::ref<ai_movement>{};
    multi_explode* m = create_submunition(w(), submunition(), from, to, s, "tochka");
    m->damage = damage;
    return *m;
  }
};

TEST_F(submunition_test, it_passes_the_unit_it_spares_and_bursts_on_the_next) {
  start_battle();
  ai_movement& spared = place("tank", {-10.f, 0.f, 0.f});
  ai_movement& next = place("tank", {-10.f, 0.f, 14.f});
  w().frame(1.0 / 60.0);
  // The path runs along z from -6 to 60, meeting the spared tank at 0 and the other at 14. A burst
  // on the first would show up in its health.
  shoot({-10.f, 1.f, -6.f}, {-10.f, 1.f, 60.f}, &spared);
  run(1.5);
  EXPECT_EQ(spared.health, spared.maxhealth);
  // Exactly one hit: the two pieces this burst releases must not hurt the same tank again.
  EXPECT_EQ(next.health, next.maxhealth - 40.f);
  auto ex = by(events("explosion"), "submunition");
  ASSERT_FALSE(ex.empty());
  EXPECT_EQ(ex[0]["units"][0], next.unit_id);
  EXPECT_EQ(ex[0]["submunitions"], 2);
}

TEST_F(submunition_test, it_flies_past_units_it_cannot_hurt_and_its_generations_end) {
  start_battle(5);
  ai_movement& sub = place("submarine", {0.f, 0.f, 10.f});
  ai_movement& shielded = place("boat", {0.f, 0.f, 16.f});
  shielded.is_activeshield = true;
  w().frame(1.0 / 60.0);
  shoot({0.f, 1.f, 4.f}, {0.f, 1.f, 60.f}, nullptr);
  // The second shot carries no damage at all, so it has nothing to burst for, whatever it meets.
  shoot({0.f, 1.f, 4.f}, {0.f, 1.f, 60.f}, nullptr, 0.f);
  run(2);
  EXPECT_TRUE(by(events("explosion"), "submunition").empty()) << "nothing to hurt, nothing bursts";
  EXPECT_EQ(sub.health, sub.maxhealth);

  // Two units side by side that it can hurt: the chain ends after its last generation.
  start_battle();
  std::vector<ai_movement*> pack;
  for (float dx : {0.f, 1.5f, 3.f}) pack.push_back(&place("tank", {dx - 10.f, 0.f, 0.f}));
  // Enough health to outlast hits of 1, so the chain stops at its generation limit and not for
  // lack of living units.
  for (auto* u : pack) u->health = u->maxhealth = 1e6f;
  w().frame(1.0 / 60.0);
  shoot({-12.f, 1.f, -3.f}, {-12.f, 1.f, 60.f}, nullptr, 1.f);
  run(5);
  // Starts below the first generation, 0, so a run without any burst cannot pass for one that
  // reached generation 0.
  int deepest = -1;
  for (const auto& e : by(events("explosion"), "submunition")) deepest = std::max(deepest, e["generation"].get<int>());
  EXPECT_EQ(deepest, launch_tune::max_submunition_generations - 1);
  EXPECT_TRUE(tagged("submunition").empty()) << "every sub-munition ends";
}

TEST_F(launch_test, the_push_throws_loose_bodies_only_while_the_pointer_is_held) {
  start_battle();
  engine::object& pusher = w().create("pusher");
  pusher.set_position({-10.f, 0.f, 0.f});
  pusher.add<addforce>();
  engine::object& crate = w().create("crate");
  crate.set_position({-8.f, 0.5f, 0.f});
  crate.add<engine::collider>().geometry = engine::sphere_shape{{0, 0, 0}, 0.5f};
  crate.get<engine::collider>()->refresh();
  auto& body = crate.add<engine::rigid_body>();
  // Without gravity the crate has no speed before the push and keeps its sideways speed after it,
  // so a change can be put down to the push.
  body.desc.use_gravity = false;
  run(0.2);
  EXPECT_NEAR(glm::length(body.state()->desc.velocity), 0.f, 1e-6f);
  // The pointer is down for a single frame. The crate stands at +x from the pusher, so its speed
  // must gain a positive x.
  ui_->feed_pointer(0, engine::pointer_kind::down, {5.f, 5.f});
  w().frame(1.0 / 60.0);
  ui_->feed_pointer(0, engine::pointer_kind::up, {5.f, 5.f});
  const glm::vec3 v = body.state()->desc.velocity;
  EXPECT_GT(v.x, 0.f) << "away from the push";
  EXPECT_GT(v.y, 0.f) << "and upward";
  run(0.2);
  EXPECT_FLOAT_EQ(body.state()->desc.velocity.x, v.x) << "nothing more once the pointer is up";
}

TEST_F(launch_test, the_directors_rain_fires_its_kinds_through_the_hook) {
  start_battle();
  ASSERT_TRUE(ai().fire_random_missile);
  const auto* sejil = find_missile_record(hud().all_items, "sejil");
  ASSERT_TRUE(sejil);
  ai_movement& u = place("tank", {-10.f, 0.f, 0.f});
  u.agent.get()->set_stopped(true);
  w().frame(1.0 / 60.0);
  // Dropped from 120 straight above a stopped tank, which keeps the target under the blast. The
  // record is looked up as "sejil" while the event names the kind "sejil_new".
  ai().fire_random_missile(*sejil, {-10.f, 120.f, 0.f}, {-10.f, 0.f, 0.f});
  run(2.5);
  auto ex = by(events("explosion"), "missile");
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_EQ(ex[0]["kind"], "sejil_new");
  ASSERT_EQ(ex[0]["units"].size(), 1u);
  EXPECT_FLOAT_EQ(u.health, u.maxhealth - sejil->damage);
}
