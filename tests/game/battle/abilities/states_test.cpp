/*
 * Checks the states that abilities put on a unit: frozen, slowed, burning, healing, shielded,
 * hidden, boosted, revealed and stop-and-go. Most tests call the unit's entry directly or let its
 * own cycle start the state, then run the clock to just before and just after the expected end.
 * They compare the unit's flags with what the player sees, namely bar icons, effect particles and
 * model. For the timed states, a repeated entry while the state is on renews the remaining time
 * instead of adding to it; reveals differ, as each runs out on its own.
 */
#include "abilities_fixture.hpp"

#include <glm/gtx/component_wise.hpp>

#include "game/battle/abilities/ability_looks.hpp"
#include "game/battle/field/effect_presets.hpp"
#include "game/battle/level/battle_tunables.hpp"

using namespace game;
using namespace game::test;

TEST_F(abilities_test, the_battle_hands_the_air_strike_to_the_abilities_and_a_warhead_freezes) {
  start_abilities();
  EXPECT_TRUE(bar_->fly_air_strike);
  ai_movement& u = standing("truck", {0, 0, 20});
  EXPECT_TRUE(u.myadded_particle.get());
  w().frame(1.0 / 60.0);
  // Start and target are the same point, so the missile has no way to fly and one frame is enough
  // for its warhead to act.
  missile("fattah_electro", u.owner().position(), u.owner().position());
  w().frame(1.0 / 60.0);
  EXPECT_TRUE(u.is_freezing);
  // at(0) throws when no start was logged, which fails the test instead of reading past the end.
  EXPECT_EQ(states(u.unit_id, "freez", "start").at(0)["handled"], true);
}

// The second hit comes 15 s after the first and renews the time to 10 s, so the unit is still
// frozen at 25.5 s and free by 27 s. Adding another full 20 s would have kept it frozen at that
// last check.
TEST_F(abilities_test, a_second_electric_hit_after_15_s_leaves_the_unit_frozen_10_s_more_not_20) {
  start_abilities();
  ai_movement& u = standing("truck", {0, 0, 20});
  auto* model = u.model_base->get<engine::mesh_renderer>();
  // A copy, not a reference: freezing changes the renderer's materials, and the last checks need
  // the original ones to compare with.
  const auto own_look = model->materials;
  run(0.5);
  u.freez();
  EXPECT_EQ(u.agent->speed(), 0.f);
  EXPECT_TRUE(u.my_healthbar->img_electric);
  // Black, with no tint or glow of its own, on every part of the model.
  for (const auto& m : model->materials) {
    EXPECT_EQ(m, frozen_black());
    EXPECT_LT(glm::compMax(glm::vec3(m.base_color)), 0.05f);
    EXPECT_FALSE(m.emission_enabled && glm::compMax(m.emission) > 0.f);
  }
  run(0.1);
  auto* icons = u.my_healthbar->owner().get<bar_icons>();
  ASSERT_TRUE(icons);
  EXPECT_TRUE(icons->icons[0]->active_self());  // the frozen icon is drawn
  EXPECT_FALSE(icons->icons[3]->active_self());
  run(14.9);
  u.freez();
  run(10.5);
  EXPECT_TRUE(u.is_freezing);
  EXPECT_EQ(u.agent->speed(), 0.f);
  run(1.5);
  EXPECT_FALSE(u.is_freezing);
  EXPECT_FALSE(u.my_healthbar->img_electric);
  EXPECT_EQ(model->materials, own_look);
  EXPECT_FLOAT_EQ(u.agent->speed(), u.first_speed);
  // Two hits make one frozen period, so only one end is logged.
  EXPECT_EQ(states(u.unit_id, "freez", "end").size(), 1u);
}

// The second hit at 10 s gives 20 s from that moment: still slow at 29.5 s, at full speed again by
// 31.5 s.
TEST_F(abilities_test, two_slowing_hits_10_s_apart_slow_the_unit_30_s_in_all) {
  start_abilities();
  ai_movement& u = standing("truck", {0, 0, 20});
  run(0.5);
  u.slow();
  EXPECT_FLOAT_EQ(u.agent->speed(), u.first_speed * tune::slow_speed);
  EXPECT_TRUE(u.my_healthbar->img_slow);
  EXPECT_TRUE(u.myadded_particle->particle_slow->active_self());
  run(10);
  u.slow();
  run(19.5);
  EXPECT_TRUE(u.is_slow);
  run(2);
  EXPECT_FALSE(u.is_slow);
  EXPECT_FALSE(u.myadded_particle->particle_slow->active_self());
  EXPECT_FLOAT_EQ(u.agent->speed(), u.first_speed);
}

TEST_F(abilities_test, four_seconds_in_a_burning_area_then_ten_more_ticks) {
  start_abilities();
  ai_movement& u = standing("tank", {0, 0, 20});
  // Enough health to outlive every tick, so that the burning ends by time and not by death.
  u.health = u.maxhealth = 1000;
  // A burning area calls the entry on every step the unit stays inside.
  for (int i = 0; i < 240; ++i) {
    u.fire_action(1, "sejil_fire");
    w().frame(1.0 / 60.0);
  }
  // 240 calls over 4 s give damage at about 0, 1, 2, 3 and 4 s. The repeated calls only renew the
  // time; they neither restart the tick nor add a second one.
  EXPECT_EQ(damage_count(u.unit_id), 5);  // the first at once, then one a second
  EXPECT_TRUE(u.myadded_particle->particle_fire->active_self());
  run(12);
  // Nine more ticks follow once the calls stop: 5 + 9 = 14.
  EXPECT_EQ(damage_count(u.unit_id), 14);
  EXPECT_FALSE(u.is_fireing);
  EXPECT_FALSE(u.my_healthbar->img_fire);
  EXPECT_EQ(events("damage").back()["source"], "sejil_fire");
}

TEST_F(abilities_test, burning_ends_with_the_unit) {
  start_abilities();
  ai_movement& u = standing("truck", {0, 0, 20});
  // At 1 a tick the health goes 2.5, 1.5, 0.5 and then runs out on the third tick. The 5 s leave
  // time for further ticks, which must not come.
  u.health = 2.5f;
  u.fire_action(1, "sejil_fire");
  run(5);
  EXPECT_EQ(damage_count(u.unit_id), 3);
  EXPECT_EQ(events("death").size(), 1u);
  EXPECT_EQ(events("death")[0]["source"], "sejil_fire");
}

TEST_F(abilities_test, a_heal_of_10_takes_40_of_100_to_50_60_70_and_ends) {
  start_abilities();
  ai_movement& u = standing("truck", {0, 0, 20});
  // A maximum of 100 keeps the cap out of play, since the health reaches only 90.
  u.maxhealth = 100;
  u.health = 40;
  u.heal(10);
  EXPECT_FLOAT_EQ(u.health, 50);
  EXPECT_TRUE(u.my_healthbar->img_repair);
  run(1);
  EXPECT_FLOAT_EQ(u.health, 60);
  u.heal(10);  // topped up while on: no second task
  run(1);
  EXPECT_FLOAT_EQ(u.health, 70);
  run(3.5);
  // Ticks after the top-up bring 70, 80 and 90. Had the second call started a task of its own, the
  // health would have risen faster than 10 a second.
  EXPECT_FLOAT_EQ(u.health, 90);  // the refresh gave three more ticks from the second second
  EXPECT_FALSE(u.is_heal);
  EXPECT_FALSE(u.my_healthbar->img_repair);
}

TEST_F(abilities_test, healing_is_capped_at_full_health) {
  start_abilities();
  ai_movement& u = standing("truck", {0, 0, 20});
  u.health = u.maxhealth - 3;
  // Only 3 of the 10 can be used; the rest is lost.
  u.heal(10);
  EXPECT_FLOAT_EQ(u.health, u.maxhealth);
}

// The shield comes up by itself about a second after the unit is placed. While it is up a hit
// changes no health and logs neither damage nor a message; at 4.3 s it is down and a hit of 5
// counts in full.
TEST_F(abilities_test, a_raised_shield_takes_nothing_and_says_nothing) {
  start_abilities();
  ai_movement& u = standing("shield_tank", {0, 0, 20});
  run(1.1);
  ASSERT_TRUE(u.is_activeshield);
  EXPECT_TRUE(u.myadded_particle->particle_shield->active_self());
  const float before = u.health;
  u.take_damage(50, "oghab");
  EXPECT_EQ(u.health, before);
  EXPECT_TRUE(events("damage").empty());
  EXPECT_TRUE(events("message").empty());
  run(3.2);  // down from second 4 to second 7
  EXPECT_FALSE(u.is_activeshield);
  u.take_damage(5, "oghab");
  EXPECT_EQ(u.health, before - 5);
}

TEST_F(abilities_test, a_hider_is_unseen_from_second_1_to_4_of_each_cycle_but_can_be_hit) {
  start_abilities();
  ai_movement& u = standing("uav", {0, 0, 20});
  run(1.2);
  EXPECT_TRUE(u.is_hided);
  EXPECT_TRUE(u.myadded_particle->particle_hide->active_self());
  // At 1.2 s the hidden state is on but only the puff shows. The model and the health bar go
  // later, by 2.2 s, and the model is back by 5.2 s.
  EXPECT_TRUE(u.model_base->active_self());
  run(1.0);
  EXPECT_FALSE(u.model_base->active_self());
  EXPECT_FALSE(u.my_healthbar->base_healthbar->active_self());
  u.take_damage(1, "oghab");
  EXPECT_EQ(damage_count(u.unit_id), 1);
  run(3);
  EXPECT_TRUE(u.model_base->active_self());
  EXPECT_FALSE(u.is_hided);
}

TEST_F(abilities_test, stop_and_go_holds_the_speed_while_a_step_runs) {
  start_abilities();
  // Placed without being stopped, the jeep drives and may leave the field, so the handle is tested
  // before each look.
  engine::ref<ai_movement> h = place("jeep", {0, 0, 40}).handle<ai_movement>();
  int stops = 0, goes = 0;
  run(1.5);
  // A step runs from second 1 of every 2: look in its middle, while the jeep is on the field.
  for (int i = 0; i < 8 && h.get(); ++i) {
    // Each look, at 1.5 s, 3.5 s and so on, adds to one of two counters: standing or driving. Over
    // up to eight looks both must turn up.
    if (h->is_jeep_activated) (h->agent->speed() == 0.f ? stops : goes)++;
    run(2);
  }
  EXPECT_GT(stops, 0);
  EXPECT_GT(goes, 0);
}

TEST_F(abilities_test, the_electric_boost_speeds_a_unit_once_and_shows_its_icon) {
  start_abilities();
  ai_movement& u = standing("truck", {0, 0, 20});
  const float before = u.agent->speed();
  u.tesla_action();
  EXPECT_FLOAT_EQ(u.agent->speed(), before * 1.5f);
  EXPECT_TRUE(u.teslaspeedchanged);
  EXPECT_TRUE(u.my_healthbar->img_speedup);
  EXPECT_TRUE(u.myadded_particle->particle_electric->active_self());
}

// Overlapping reveals are not merged. The first ends at 5 s and hides the model although the
// second, begun at 3 s, is still on.
TEST_F(abilities_test, a_reveal_shows_a_night_unit_for_5_s_from_its_own_start) {
  start_abilities();
  ai_movement& u = standing("truck", {0, 0, 20});
  u.model_base->set_active(false);
  u.show_by_monavar();
  EXPECT_TRUE(u.model_base->active_self());
  run(3);
  u.show_by_monavar();
  run(2.2);
  EXPECT_FALSE(u.model_base->active_self());  // the first reveal's 5 s are up
  EXPECT_EQ(states(u.unit_id, "reveal", "end").size(), 1u);
  // Shown again by hand, so that the second reveal's end at 8 s can be seen to hide it.
  u.model_base->set_active(true);
  run(3);
  EXPECT_FALSE(u.model_base->active_self());
  // Each start has its end, 5 s after it.
  const auto starts = states(u.unit_id, "reveal", "start");
  const auto ends = states(u.unit_id, "reveal", "end");
  ASSERT_EQ(starts.size(), 2u);
  ASSERT_EQ(ends.size(), 2u);
  for (size_t i = 0; i < 2; ++i)
    EXPECT_NEAR(ends[i]["t"].get<double>() - starts[i]["t"].get<double>(), 5.0, 0.02);
}

TEST_F(abilities_test, states_of_a_unit_without_an_effects_holder_still_run) {
  start_abilities();
  ai_movement& u = standing("truck", {0, 0, 20});
  // Clears the link to the effects holder, so each state must start, tick and end without
  // particles.
  u.myadded_particle = {};
  u.freez();
  u.slow();
  u.fire_action(1, "sejil_fire");
  u.heal(1);
  EXPECT_TRUE(u.is_freezing && u.is_slow && u.is_fireing && u.is_heal);
  run(21);
  EXPECT_FALSE(u.is_freezing || u.is_slow || u.is_fireing || u.is_heal);
}

TEST_F(abilities_test, each_timed_state_refreshes_while_on_and_starts_and_ends_once) {
  struct timed_case {
    const char* name;
    void (*enter)(ai_movement&);
    bool ai_movement::*on;
    float ai_movement::*remain;
    float refresh;
  };
  const timed_case cases[] = {
      {"fire", [](ai_movement& u) { u.fire_action(1, "sejil_fire"); }, &ai_movement::is_fireing,
       &ai_movement::remain_fire_time, tune::fire_refresh},
      {"freez", [](ai_movement& u) { u.freez(); }, &ai_movement::is_freezing, &ai_movement::remain_freez_time,
       tune::freez_refresh},
      {"slow", [](ai_movement& u) { u.slow(); }, &ai_movement::is_slow, &ai_movement::remain_slow_time,
       tune::slow_refresh},
      {"heal", [](ai_movement& u) { u.heal(1); }, &ai_movement::is_heal, &ai_movement::remain_heal_time,
       tune::heal_refresh},
      {"hide", [](ai_movement& u) { u.hide_action(); }, &ai_movement::is_hided, &ai_movement::remain_hide_time,
       tune::hide_refresh},
      {"shield", [](ai_movement& u) { u.shield_action(); }, &ai_movement::is_activeshield,
       &ai_movement::remain_shield_time, tune::shield_refresh},
  };
  for (const timed_case& c : cases) {
    SCOPED_TRACE(c.name);
    start_abilities();
    ai_movement& u = standing("truck", {0, 0, 20});
    u.health = u.maxhealth = 1000;
    c.enter(u);
    ASSERT_TRUE(u.*c.on);
    c.enter(u);
    // The second entry sets the remaining time to exactly the refresh value. For a refresh of 10
    // s, the state must still be on at 10.5 s and off at 11.5 s.
    EXPECT_FLOAT_EQ(u.*c.remain, c.refresh);
    // A refresh at the start leaves the tick under way (the hider's puff) and `refresh` more.
    run(c.refresh + 0.5);
    EXPECT_TRUE(u.*c.on);
    run(1);
    EXPECT_FALSE(u.*c.on);
    EXPECT_EQ(states(u.unit_id, c.name, "start").size(), 1u);
    EXPECT_EQ(states(u.unit_id, c.name, "end").size(), 1u);
  }
}
