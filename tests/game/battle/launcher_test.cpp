/*
 * Plays shots through the launcher buttons and checks what each one leaves behind: stock, fuel,
 * events, missiles and the marker. A test starts a battle, sets stock and fuel, then presses,
 * drags and releases. Shots that must not happen are checked from both sides, by the missing
 * launch event and by stock that has not moved. The later tests turn to what the button itself
 * shows: the charge, the tutorial hand, the empty look and the plates behind the words.
 */
#include "launch_fixture.hpp"

#include "game/battle/launch/launch_tunables.hpp"

using namespace game;
using namespace game::test;

namespace {
const glm::vec3 field_point{-10.f, 0.f, 0.f};
}

TEST_F(launch_test, a_pack_of_three_spends_once_and_fires_three_missiles_half_a_second_apart) {
  start_battle();
  auto& l = launcher("oghab3", 3);
  const float fuel = bar_->naftcount;
  fire(l, field_point);
  // Stock and fuel are spent within the release itself, before another frame runs, and for the
  // whole pack at once: 3 becomes 0 while the copies are still to come.
  EXPECT_EQ(prefs().get_int(keys::missile_stock("oghab3")), 0);
  EXPECT_FLOAT_EQ(bar_->naftcount, fuel - float(l.kamkon));
  ASSERT_EQ(events("launch").size(), 1u);
  std::vector<double> made;
  std::vector<glm::vec3> hits;
  size_t seen = 0;
  // 90 frames are 1.5 seconds, enough for copies at 0, 0.5 and 1 second. A copy is noticed only at
  // a frame, hence the tolerance of one frame below.
  for (int f = 0; f < 90; ++f) {
    auto missiles = tagged("missile");
    if (missiles.size() > seen)
      for (size_t i = seen; i < missiles.size(); ++i) {
        made.push_back(w().clock().time());
        hits.push_back(missiles[i]->get<shelikmissile>()->hit);
      }
    // Kept at its highest value, so a missile that leaves the field does not cause another to be
    // recorded twice.
    seen = std::max(seen, missiles.size());
    w().frame(1.0 / 60.0);
  }
  ASSERT_EQ(made.size(), 3u);
  EXPECT_NEAR(made[1] - made[0], 0.5, 1.0 / 60.0 + 1e-6);
  EXPECT_NEAR(made[2] - made[1], 0.5, 1.0 / 60.0 + 1e-6);
  for (auto h : hits) expect_near(h, hits[0]);
  // The aim goes to the screen and back to the field, so it returns with a small rounding error;
  // the copies among themselves must agree far more closely.
  EXPECT_NEAR(hits[0].x, field_point.x, 0.05f);
  EXPECT_NEAR(hits[0].z, field_point.z, 0.05f);
  EXPECT_FLOAT_EQ(bar_->naftcount, fuel - float(l.kamkon)) << "fuel is spent once per launch";
}

// A pack of three needs three in stock, and 2 is one too few. The refusal comes on the press, so
// the drag after it must show neither the marker nor the cancel zone.
TEST_F(launch_test, too_little_stock_shows_the_message_on_press_and_no_marker_on_drag) {
  start_battle();
  auto& l = launcher("oghab3", 2);
  press(l);
  ASSERT_EQ(events("message").size(), 1u);
  EXPECT_EQ(events("message")[0]["text"], std::string(launch_tune::msg_not_enough));
  drag_to(field_point);
  EXPECT_FALSE(marker(l)->active_self());
  EXPECT_FALSE(bar_->img_cancel_shoot.get()->active_self());
  release();
  run(1);
  EXPECT_TRUE(events("launch").empty());
  EXPECT_TRUE(tagged("missile").empty());
  EXPECT_EQ(prefs().get_int(keys::missile_stock("oghab3")), 2);
}

TEST_F(launch_test, too_little_fuel_shows_nothing_and_the_release_does_nothing) {
  start_battle();
  auto& l = launcher("fajr", 5);
  // Half a unit short of the cost, to show that a part of the price is not enough.
  bar_->naftcount = float(l.kamkon) - 0.5f;
  fire(l, field_point);
  run(1);
  EXPECT_TRUE(events("message").empty());
  EXPECT_TRUE(events("launch").empty());
  EXPECT_EQ(prefs().get_int(keys::missile_stock("fajr")), 5);
}

TEST_F(launch_test, a_guided_kind_locks_onto_an_enemy_and_loses_it_on_bare_ground) {
  start_battle();
  auto& l = launcher("fateh110", 4);
  ai_movement& u = place("truck", {-20.f, 0.f, 10.f});
  w().frame(1.0 / 60.0);
  press(l);
  // Aimed one unit above the origin, so that the pointer lies over the body and not on the ground
  // at its feet. The marker still snaps to the unit's own position.
  drag_to(u.owner().position() + glm::vec3(0, 1, 0));
  ASSERT_EQ(l.selected_item.get(), &u.owner());
  expect_near(marker(l)->position(), u.owner().position(), 0.01f);
  EXPECT_TRUE(l.canset);
  // The lock lasts only while the pointer is on a unit. Releasing over bare ground is therefore
  // refused, and neither stock nor a launch event shows a trace of the earlier lock.
  drag_to(glm::vec3(20.f, 0.f, -20.f));
  EXPECT_EQ(l.selected_item.get(), nullptr);
  release();
  run(0.5);
  ASSERT_EQ(events("refusal").size(), 1u);
  EXPECT_EQ(events("refusal")[0]["text"], std::string(launch_tune::msg_select_enemy));
  EXPECT_TRUE(events("launch").empty());
  EXPECT_EQ(prefs().get_int(keys::missile_stock("fateh110")), 4);
  EXPECT_FALSE(marker(l)->active_self());

  // Locked again, the missile follows the unit.
  press(l);
  drag_to(u.owner().position() + glm::vec3(0, 1, 0));
  release();
  w().frame(1.0 / 60.0);
  auto missiles = tagged("missile");
  ASSERT_EQ(missiles.size(), 1u);
  EXPECT_EQ(missiles[0]->get<shelikmissile>()->obj_follow.get(), &u.owner());
  EXPECT_TRUE(missiles[0]->get<shelikmissile>()->iam_folower);
}

TEST_F(launch_test, a_torpedo_is_refused_on_land_and_runs_the_lane_at_sea) {
  start_battle(0);
  auto& land = launcher("hoot", 3);
  fire(land, field_point);
  run(0.5);
  ASSERT_EQ(events("refusal").size(), 1u);
  EXPECT_EQ(events("refusal")[0]["text"], std::string(launch_tune::msg_sea_only));
  EXPECT_EQ(prefs().get_int(keys::missile_stock("hoot")), 3);
  EXPECT_TRUE(tagged("missile").empty());

  // The second battle has a new world, so the refusal and the stock from land do not reach the
  // checks below.
  start_battle(5);
  auto& sea = launcher("hoot", 3);
  const glm::vec3 aim{0.f, 0.f, 12.f};
  fire(sea, aim);
  auto missiles = tagged("missile");
  ASSERT_EQ(missiles.size(), 1u);
  auto* m = missiles[0]->get<shelikmissile>();
  // Only the z of the aim counts for a torpedo. It starts at x = -69 and heads for x = 42 at a
  // fixed depth, on the lane chosen by the drag, although the finger pointed at x = 0.
  expect_near(m->hit, {42.f, -1.24f, sea.target.z});
  expect_near(missiles[0]->position(), {-69.f, -1.24f, sea.target.z});
  EXPECT_NEAR(sea.target.z, aim.z, 0.05f);
  EXPECT_TRUE(m->is_ajdar);
  EXPECT_EQ(prefs().get_int(keys::missile_stock("hoot")), 2);
}

TEST_F(launch_test, the_air_strike_marker_stays_on_the_strike_line_and_waits_for_its_aircraft) {
  start_battle();
  auto& l = launcher("f14", 2);
  // Plenty of fuel, so that the cost cannot be the reason when nothing flies.
  bar_->naftcount = 100;
  press(l);
  // However far up or down the field the finger goes, marker and target keep the z of the strike
  // line.
  for (float z : {-40.f, -10.f, 0.f, 25.f}) {
    drag_to(glm::vec3(-5.f, 0.f, z));
    EXPECT_FLOAT_EQ(marker(l)->position().z, launch_tune::strike_line_z);
    EXPECT_FLOAT_EQ(marker(l)->position().y, launch_tune::marker_height);
    EXPECT_FLOAT_EQ(l.target.z, launch_tune::strike_line_z);
  }
  release();
  run(1);
  EXPECT_TRUE(events("launch").empty()) << "no aircraft, nothing spent";
  EXPECT_EQ(prefs().get_int(keys::missile_stock("f14")), 2);

  std::vector<air_strike_order> orders;
  // With this callback set, the same launcher can fire: the order goes to it, and one item of
  // stock is spent. Without it the earlier release had to cost nothing.
  bar_->fly_air_strike = [&orders](engine::world&, const air_strike_order& o) { orders.push_back(o); };
  fire(l, glm::vec3(-5.f, 0.f, 20.f));
  run(1);
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].hit_bomb.size(), size_t(record("f14").bomb_points));
  for (auto p : orders[0].hit_bomb) EXPECT_NEAR(p.z, launch_tune::strike_line_z, 1e-3f);
  EXPECT_FLOAT_EQ(orders[0].hit.z, launch_tune::strike_line_z);
  expect_near(orders[0].start, ai().pos_start_f14.get()->position());
  EXPECT_EQ(prefs().get_int(keys::missile_stock("f14")), 1);
}

// The marker and the zone are first seen to be shown, so that finding them hidden afterwards
// proves that the cancel put them away.
TEST_F(launch_test, a_release_over_the_cancel_zone_spends_nothing) {
  start_battle();
  auto& l = launcher("fajr", 5);
  press(l);
  drag_to(field_point);
  EXPECT_TRUE(marker(l)->active_self());
  EXPECT_TRUE(bar_->img_cancel_shoot.get()->active_self());
  release_on_cancel();
  run(0.5);
  EXPECT_EQ(events("refusal").size(), 1u);
  EXPECT_EQ(events("message")[0]["text"], std::string(launch_tune::msg_cancelled));
  EXPECT_FALSE(marker(l)->active_self());
  EXPECT_FALSE(bar_->img_cancel_shoot.get()->active_self());
  EXPECT_EQ(prefs().get_int(keys::missile_stock("fajr")), 5);
  EXPECT_TRUE(events("launch").empty());
}

TEST_F(launch_test, a_failed_stock_check_launches_nothing_and_spends_no_fuel) {
  start_battle();
  auto& l = launcher("fajr", 5);
  const float fuel = bar_->naftcount;
  // The count still reads 5 and only its hash is wrong. The check has to come before the fuel is
  // taken, or a refused shot would cost fuel.
  prefs().set_string(keys::hash_of(keys::missile_stock("fajr")), "0123");  // tampered
  fire(l, field_point);
  run(1);
  EXPECT_TRUE(tagged("missile").empty());
  EXPECT_TRUE(events("launch").empty());
  EXPECT_FLOAT_EQ(bar_->naftcount, fuel);
  EXPECT_EQ(prefs().get_int(keys::ban), 1);
}

// The radius is mapped from the range lo..hi onto 4.4..33: 7 in 4..14 gives 4.4 + 3 * 28.6 / 10 =
// 12.98. Equal limits would divide by zero and 999..0 runs backwards, so in those cases the
// template's scale stays.
TEST_F(launch_test, the_marker_scale_follows_the_radius_range_and_keeps_its_own_without_one) {
  struct row {
    float lo, hi;
    float expected;  // 1: the template's own scale
  };
  for (const row& r : {row{4.f, 14.f, 4.4f + (7.f - 4.f) * (33.f - 4.4f) / 10.f}, row{7.f, 7.f, 1.f},
                       row{0.f, 0.f, 1.f}, row{999.f, 0.f, 1.f}}) {
    start_battle();
    // Set after start_battle, which makes a new world, and before the launcher, which makes the
    // marker to be scaled.
    prefs().set_float(keys::min_missile_radius, r.lo);
    prefs().set_float(keys::max_missile_radius, r.hi);
    auto& l = launcher("tochka", 1);  // radius 7
    SCOPED_TRACE(std::to_string(r.lo) + ".." + std::to_string(r.hi));
    EXPECT_NEAR(marker(l)->local_scale.x, r.expected, 1e-4f);
    EXPECT_TRUE(std::isfinite(marker(l)->local_scale.y));
  }
}

// The fill is fuel over cost: 1 of 2 gives 0.5. With 3 of 2 the test asks only for at least 1,
// leaving open whether the value is capped.
TEST_F(launch_test, the_charge_overlay_fills_with_the_fuel_and_stays_full_for_a_free_kind) {
  start_battle();
  auto& l = launcher("fajr", 5);  // costs 2
  bar_->naftcount = 1;
  w().frame(1.0 / 60.0);
  EXPECT_FLOAT_EQ(l.black.get()->fill_amount, 0.5f);
  bar_->naftcount = 3;
  w().frame(1.0 / 60.0);
  EXPECT_GE(l.black.get()->fill_amount, 1.f);
  // A cost of 0 with no fuel would be 0 / 0; a free kind must count as fully charged instead.
  l.kamkon = 0;
  bar_->naftcount = 0;
  w().frame(1.0 / 60.0);
  EXPECT_FLOAT_EQ(l.black.get()->fill_amount, 1.f);
  EXPECT_EQ(l.counttext.get()->text, "5");
}

// The hand goes for good only after a drag that fired. A drag without fuel brings it back, and
// during a drag it is merely hidden.
TEST_F(launch_test, the_tutorial_hand_shows_on_the_first_level_until_the_first_drag_that_fires) {
  start_battle();
  hud().lvl = launch_tune::tut_level;
  auto& l = launcher("oghab", 5);
  EXPECT_TRUE(l.tut.get()->active_self());
  bar_->naftcount = 0;
  press(l);
  drag_to(field_point);
  release();
  w().frame(1.0 / 60.0);
  EXPECT_TRUE(l.tut.get()->active_self()) << "no fuel: the drag fired nothing";
  bar_->naftcount = 5;
  press(l);
  drag_to(field_point);
  w().frame(1.0 / 60.0);
  EXPECT_FALSE(l.tut.get()->active_self()) << "the hand steps aside while the player drags";
  release();
  run(3);
  ASSERT_EQ(events("launch").size(), 1u);
  EXPECT_FALSE(l.tut.get()->active_self()) << "a shot left: the hand is gone for good";
}

TEST_F(launch_test, the_tutorial_hand_presses_the_launcher_then_drags_to_the_nearest_enemy_and_fades) {
  start_battle();
  hud().lvl = launch_tune::tut_level;
  auto& l = launcher("oghab", 5);
  ai_movement& near_one = place("truck", {-10.f, 0.f, 5.f});
  // A second unit farther off, so that heading for the wrong enemy would show in the distance
  // measured below.
  place("truck", {20.f, 0.f, 40.f});
  auto* hand = l.tut.get()->get<engine::rect_transform>();
  // The hand's pivot is its fingertip, the point that presses.
  auto tip = [&] {
    const engine::ui_rect r = hand->screen_rect();
    return glm::vec2(r.min.x + 0.4f * r.width(), r.min.y);
  };
  auto* button = l.owner().get<engine::rect_transform>();
  const glm::vec2 launcher_at = 0.5f * (button->screen_rect().min + button->screen_rect().max);
  // Frame by frame through one loop: the first frames at the launcher, smaller while pressing,
  // then over the nearest enemy, then faded.
  float smallest = hand->size_delta().x, closest = 1e9f, faintest = 1.f;
  const glm::vec2 enemy_at = screen_of(near_one.owner().position());
  // Stops a few frames before the loop ends, so that all the readings come from a single pass.
  for (int f = 0; f < int(launch_tune::tut_loop * 60.f) - 4; ++f) {
    w().frame(1.0 / 60.0);
    smallest = std::min(smallest, hand->size_delta().x);
    closest = std::min(closest, glm::distance(tip(), enemy_at));
    for (engine::object* c : l.tut.get()->children()) faintest = std::min(faintest, c->get<engine::ui_image>()->color.w);
  }
  EXPECT_LT(smallest, launch_tune::tut_hand_size.x * 0.9f) << "pressed";
  EXPECT_LT(closest, launch_tune::tut_hand_size.x) << "dragged onto the nearer enemy";
  EXPECT_LT(faintest, 0.1f) << "let go";
  EXPECT_GT(glm::distance(launcher_at, enemy_at), 100.f) << "the path must be long enough to mean anything";
}

// Both the level and the kind must fit: the same kind has no hand one level later, and another
// kind has none on the right level.
TEST_F(launch_test, the_tutorial_hand_stays_away_on_other_levels_and_on_launchers_without_it) {
  struct row {
    int lvl;
    const char* kind;
    bool shown;
  } rows[] = {{launch_tune::tut_level, "oghab", true}, {launch_tune::tut_level + 1, "oghab", false}, {5, "oghab", false},
              {launch_tune::tut_level, "fajr", false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.lvl);
    start_battle();
    hud().lvl = r.lvl;
    auto& l = launcher(r.kind, 5);
    run(1);
    EXPECT_EQ(l.tut.get()->active_self(), r.shown);
  }
}

TEST_F(launch_test, a_guided_copy_made_after_its_unit_died_flies_to_the_target_point) {
  start_battle();
  auto& l = launcher("fateh110", 2);
  // Two copies from one release, so that the unit can die in between. The stock of 2 covers them
  // both.
  l.multiply = 2;
  ai_movement& u = place("truck", {-20.f, 0.f, 10.f});
  w().frame(1.0 / 60.0);
  press(l);
  drag_to(u.owner().position() + glm::vec3(0, 1, 0));
  release();
  auto first = tagged("missile");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]->get<shelikmissile>()->obj_follow.get(), &u.owner());
  // The first missile already follows the unit; the second is made half a second later, when the
  // unit is gone. The 0.55 seconds run just past that moment.
  w().destroy(u.owner());
  run(0.55);
  auto both = tagged("missile");
  ASSERT_EQ(both.size(), 2u);
  auto* second = both[1]->get<shelikmissile>();
  EXPECT_EQ(second->obj_follow.get(), nullptr);
  // With nothing left to follow, the copy falls back on the point stored in the launcher at the
  // time of aiming.
  expect_near(second->hit, l.target);
}

// An empty launcher and one waiting for fuel must not look alike: the empty one is dimmed and
// grey with its 0 in red and shows no charge, the one waiting keeps its colours under the veil.
TEST_F(launch_test, an_empty_launcher_looks_empty_and_not_like_one_waiting_for_fuel) {
  start_battle();
  auto& l = launcher("fajr", 5);  // costs 2
  // Taken while there is stock, as the measure for the colours in every row below.
  const mooshaki_spawner::look stocked = l.stocked_look;
  struct row {
    const char* what;
    int stock;
    float fuel;
    bool empty;
    float veil;  // the part still to charge
  };
  // The veil is the missing share of the cost: 0.5 of 2 leaves 0.75. All the rows use one launcher
  // in turn, so the last one also proves that the colours return after the empty state. The veil
  // given for empty rows is not compared, because the overlay is then switched off.
  for (const row& r : {row{"ready", 5, 3.f, false, 0.f}, row{"waiting for fuel", 5, 0.5f, false, 0.75f},
                       row{"empty", 0, 3.f, true, 0.f}, row{"empty without fuel", 0, 0.f, true, 1.f},
                       row{"stock back", 2, 3.f, false, 0.f}}) {
    SCOPED_TRACE(r.what);
    safe_calculator::SetSecureInt(prefs(), keys::missile_stock("fajr"), r.stock);
    bar_->naftcount = r.fuel;
    w().frame(1.0 / 60.0);
    EXPECT_EQ(l.counttext.get()->text, std::to_string(r.stock));
    const glm::vec4 pic = l.pic.get()->color;
    if (r.empty) {
      EXPECT_LT(pic.x + pic.y + pic.z, 0.5f * (stocked.pic.x + stocked.pic.y + stocked.pic.z)) << "dimmed";
      // Red must clearly outweigh green, so a white or grey 0 would fail.
      EXPECT_GT(l.counttext.get()->color.x, l.counttext.get()->color.y + 0.3f) << "its 0 in red";
      EXPECT_NE(l.txt_displayname.get()->color, stocked.name);
    } else {
      EXPECT_EQ(pic, stocked.pic);
      EXPECT_EQ(l.counttext.get()->color, stocked.count);
      EXPECT_EQ(l.txt_displayname.get()->color, stocked.name);
      EXPECT_FLOAT_EQ(l.wait_fuel.get()->fill_amount, r.veil);
    }
    EXPECT_EQ(l.black.get()->owner().active_self(), !r.empty) << "no charge shown for nothing to fire";
    EXPECT_EQ(l.wait_fuel.get()->owner().active_self(), !r.empty);
  }
}

// The launcher's words stand over the field: each sits on a dark plate of its own.
TEST_F(launch_test, the_launchers_words_sit_on_dark_plates) {
  start_battle();
  auto& l = launcher("fajr", 5);
  for (const char* name : {"txt_displayname", "counttext"}) {
    SCOPED_TRACE(name);
    engine::object* plate = l.owner().find_child(std::string(name) + "_bg");
    engine::object* text = l.owner().find_child(name);
    ASSERT_TRUE(plate && text);
    const glm::vec4 c = plate->get<engine::ui_image>()->color;
    // The sum of the three colours keeps the plate near black, and the alpha of at least one half
    // keeps a bright field from showing through.
    EXPECT_LT(c.x + c.y + c.z, 0.3f);
    EXPECT_GE(c.w, 0.5f);
    EXPECT_FALSE(plate->get<engine::ui_image>()->raycast_target) << "a press goes to the launcher";
    const engine::ui_rect p = plate->get<engine::rect_transform>()->screen_rect();
    const engine::ui_rect t = text->get<engine::rect_transform>()->screen_rect();
    // The plate must enclose its text on all four sides, or letters at the edge would stand on the
    // bare field.
    EXPECT_LE(p.min.x, t.min.x);
    EXPECT_LE(p.min.y, t.min.y);
    EXPECT_GE(p.max.x, t.max.x);
    EXPECT_GE(p.max.y, t.max.y);
  }
}
