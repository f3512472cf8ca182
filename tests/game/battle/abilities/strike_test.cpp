/*
 * Checks the shape of the range ring and the air strike from order to last bomb. The ring tests
 * call ring_points directly and need no battle, except the one that reads the line drawn for a
 * placed gun. The strike is tested once through the launcher bar, with the clock running, and once
 * by building an order and releasing its bombs by hand. The last two tests build whole scenes to
 * see when the abilities are wired in.
 */
#include "abilities_fixture.hpp"

#include "game/battle/abilities/f14_move.hpp"
#include "game/battle/abilities/range_ring.hpp"
#include "game/battle/hud/ui_game.hpp"

using namespace game;
using namespace game::test;

// The ring spans 380 degrees from 20, so each of the 50 steps is 7.6 degrees. Point 25 lies at 20
// + 25 * 7.6 = 210, and the last 20 degrees overlap the first. Angles start at the z axis, hence
// sine for x.
TEST(range_ring, fifty_segments_give_51_points_from_20_to_400_degrees) {
  const auto p = ring_points(50, 5, 5);
  ASSERT_EQ(p.size(), 51u);
  const auto at = [](float deg) {
    const float a = glm::radians(deg);
    return glm::vec3(5 * std::sin(a), 0, 5 * std::cos(a));
  };
  expect_near(p.front(), at(20));
  expect_near(p[25], at(210));
  expect_near(p.back(), at(400));
}

TEST(range_ring, a_ring_of_fewer_than_one_segment_draws_nothing) {
  for (int s : {0, -3}) EXPECT_TRUE(ring_points(s, 5, 5).empty()) << s;
}

TEST(range_ring, an_oval_takes_its_two_radii) {
  const auto p = ring_points(4, 2, 7);
  ASSERT_EQ(p.size(), 5u);
  // Each point must satisfy the ellipse equation with radii 2 in x and 7 in z, whose squares are 4
  // and 49.
  for (const auto& q : p) EXPECT_NEAR(q.x * q.x / 4 + q.z * q.z / 49, 1.f, 1e-4f);
}

TEST_F(abilities_test, an_items_range_ring_is_drawn_in_its_own_frame) {
  start_abilities();
  ai_movement& u = standing("antiair", {0, 0, 20});
  run(0.1);
  auto* ring = item_of<DrawRadiusAroundTurret>(u);
  ASSERT_TRUE(ring);
  auto* line = ring->line.get();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->line.points.size(), 51u);
  EXPECT_FALSE(line->line.world_space);
  EXPECT_FLOAT_EQ(ring->xRadius, 14.f);
}

TEST_F(abilities_test, the_air_strike_flies_drops_one_bomb_per_point_and_goes_at_its_end) {
  start_abilities();
  mooshaki_spawner& l = launcher("f14", 3);
  fire(l, {0.f, 0.f, -10.83f});
  run(0.1);
  auto strikes = events("air_strike");
  ASSERT_FALSE(strikes.empty());
  EXPECT_EQ(strikes[0]["phase"], "start");
  EXPECT_EQ(strikes[0]["bomb_points"], 6);
  ASSERT_EQ(tagged("f14").size(), 1u);
  // By 8.1 s the plane has released its bombs, all six in one release, and they have exploded. It
  // flies on and must be gone by 18.1 s.
  run(8);
  int released = 0;
  for (const auto& e : events("air_strike"))
    if (e.value("phase", "") == "release") {
      ++released;
      EXPECT_EQ(e["bombs"], 6);
    }
  EXPECT_EQ(released, 1);
  int bombs = 0;
  for (const auto& e : events("explosion")) bombs += e.value("by", "") == "missile" && e["kind"] == "f14";
  EXPECT_EQ(bombs, 6);
  run(10);
  EXPECT_TRUE(tagged("f14").empty());
}

TEST_F(abilities_test, bombs_beyond_the_markers_points_aim_at_the_strikes_target) {
  start_abilities();
  air_strike_order o;
  o.bomb = make_missile_templates(w(), record("f14")).missile;
  o.start = {-60, 20, -10.83f};
  o.target_end = {60, 20, -10.83f};
  o.hit = {0, 0, -10.83f};
  o.hit_bomb = {{-2, 0, -10}, {2, 0, -10}};
  o.uniqkey = "f14";
  o.speed = 50;
  f14_move* f = fly_air_strike(w(), make_f14_prefab(w()), o);
  ASSERT_TRUE(f);
  // Called directly, so the bombs are checked before any frame moves them or sets them off.
  f->release_bombs();
  std::vector<glm::vec3> hits;
  for (engine::object* b : tagged("missile"))
    if (auto* s = b->get<shelikmissile>()) hits.push_back(s->hit);
  ASSERT_EQ(hits.size(), 6u);
  expect_near(hits[0], o.hit_bomb[0]);
  expect_near(hits[1], o.hit_bomb[1]);
  // The order has two points for six bombs: the first two take them in order and the other four
  // fall back to the strike's target.
  for (size_t k = 2; k < hits.size(); ++k) expect_near(hits[k], o.hit);
}

TEST_F(abilities_test, the_bar_the_full_hud_makes_when_it_starts_flies_the_air_strike_with_the_abilities) {
  for (const bool abilities : {true, false}) {
    make_world(0);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    auto* render = w().find_system<engine::render_system>();
    ui_ = &w().add_system<engine::ui_system>(w(), render->screen_size());
    const battle_scene scene = make_battle_scene(w(), {.hud = battle_hud_kind::full, .abilities = abilities});
    auto* hud = dynamic_cast<ui_game*>(scene.hud.get());
    ASSERT_TRUE(hud);
    // The bar does not exist yet when the scene has been built, so the air strike can only be
    // wired once the first frame has made it.
    EXPECT_FALSE(hud->bar.get()) << "the HUD makes its bar when it starts";
    w().frame(1.0 / 60.0);
    launcher_bar* bar = hud->bar.get();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bool(bar->fly_air_strike), abilities) << abilities;
  }
}

TEST_F(abilities_test, a_battle_that_cannot_be_built_gets_no_abilities) {
  engine::world bare(7);  // no profile: the battle is refused
  const battle_scene scene = make_battle_scene(bare, {.abilities = true});
  bare.frame(1.0 / 60.0);
  EXPECT_FALSE(scene.director.get());
  // The refusal must leave the world empty, even after a frame has given any pending start a
  // chance to run.
  EXPECT_EQ(bare.object_count(), 0u);
}
