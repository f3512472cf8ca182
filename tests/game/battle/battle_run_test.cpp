/*
 * Plays battles from scene build to result and judges them by the captured events, the stored
 * profile and the scene's objects. Some tests take the level make_world gives them; others store
 * level designs of their own first, mostly through start_with_menu, which also counts falls back
 * to the menu. The order matters: make the world, write the preferences, build the scene, then
 * run, because the battle takes its level, ground and effects from what is stored by then.
 */
#include "battle_fixture.hpp"

#include <chrono>

using namespace game;
using namespace game::test;

class battle_run_test : public battle_test {};

TEST_F(battle_run_test, level_zero_plays_by_itself_and_is_lost_at_the_border) {
  make_world(0);
  build_battle_scene(w());
  const auto began = std::chrono::steady_clock::now();
  run(150);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  // The limit is on wall-clock time, while run counts simulated seconds: 150 s of battle must play
  // at more than 30 times real speed.
  EXPECT_LT(took, 5.0) << "150 s of battle simulate quickly";

  EXPECT_GE(events("spawn").size(), 6u);
  auto crosses = events("cross");
  auto ends = events("match_end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["result"], "lose");
  ASSERT_GE(crosses.size(), 6u);
  EXPECT_EQ(crosses[4]["left"], 0);
  EXPECT_EQ(crosses[5]["t"], ends[0]["t"]) << "five crossings are allowed, the sixth loses";
  const double end_time = ends[0]["t"];
  // The verdict also ends the spawning: a unit may appear in the same step as the loss, but not
  // after it.
  for (const auto& s : events("spawn")) EXPECT_LE(s["t"].get<double>(), end_time);
  EXPECT_EQ(prefs().get_int(keys::ban), 0);
}

class battle_start_test : public battle_test {
protected:
  int menu_loads = 0;
  // Stores and flushes the designs before the scene exists, so that later checks can tell the
  // battle's own writes from this one. The menu builder only counts its calls; it is registered
  // before the battle is built, since a refused level goes there. Three seconds of battle have
  // passed when this returns.
  void start_with_menu(const std::string& designs, int level) {
    make_world(level);
    prefs().set_string(keys::alldata_lvl, designs);
    ASSERT_TRUE(w().find_system<engine::profile_system>()->flush());
    w().scenes().set_builder(engine::scene_manager::menu, "menu", [this](engine::world&) { ++menu_loads; });
    build_battle_scene(w());
    run(3);
  }
};

TEST_F(battle_start_test, a_level_that_cannot_be_played_returns_to_the_menu_and_changes_nothing) {
  struct row {
    std::string designs;
    int level;
  };
  for (const row& r : std::vector<row>{{design(9, {"truck"}), 0},      // mode outside 0..7
                                       {design(-1, {"truck"}), 0},
                                       {design(0, {"truck"}), 1},      // after the last level
                                       {design(0, {"truck"}), -3}}) {
    start_with_menu(r.designs, r.level);
    SCOPED_TRACE(r.designs + " level " + std::to_string(r.level));
    EXPECT_EQ(menu_loads, 1);
    EXPECT_TRUE(events("spawn").empty());
    // The helper's own flush comes before the first frame and so is logged with frame 0; a higher
    // number would mean that the battle wrote.
    for (const auto& f : events("flush")) EXPECT_EQ(f["frame"], 0) << "nothing is written once the battle runs";
    // A second store opened on the same file shows what reached the disk, not just what prefs()
    // holds in memory.
    engine::pref_store stored(dir_ / "profile.db");
    EXPECT_EQ(stored.get_int(keys::myselectedlvl), r.level);
    EXPECT_EQ(stored.get_string(keys::alldata_lvl), r.designs);
    EXPECT_EQ(prefs().get_int(keys::ban), 0);
    // The count lives in the fixture, so it has to go back to zero for the next row.
    menu_loads = 0;
  }
}

TEST_F(battle_start_test, bad_grounds_tracks_and_null_lists_still_play) {
  nlohmann::json d = nlohmann::json::parse(design(0, {"truck"}, {}, {}, 20, 4,
                                                  {{"nm_ground", 17}, {"nm_track_snd", 9}}));
  d[0]["list_especial_ai"] = nullptr;
  d[0]["list_sea_ai"] = nullptr;
  start_with_menu(d.dump(), 0);
  EXPECT_EQ(menu_loads, 0);
  for (const auto& g : ai().list_ground_and_sea) EXPECT_FALSE(g->active_self());
  EXPECT_TRUE(hud().level_music.empty());
  EXPECT_FALSE(events("spawn").empty());
  EXPECT_EQ(prefs().get_string(keys::alldata_lvl), d.dump()) << "the cached designs are kept as stored";

  start_with_menu(design(0, {"truck"}, {}, {}, 20, 4, {{"nm_ground", 3}, {"nm_track_snd", 2}}), 0);
  EXPECT_EQ(hud().level_music, "iron_march");
  for (size_t i = 0; i < ai().list_ground_and_sea.size(); ++i)
    EXPECT_EQ(ai().list_ground_and_sea[i]->active_self(), i == 3);
}

TEST_F(battle_start_test, weather_follows_the_ground_and_the_effect_setting) {
  struct row {
    int ground, effect;
    bool snow, rain;
  };
  // Ground 0 brings snow alone, ground 3 snow and rain, ground 1 neither; with the effect setting
  // at 0 even ground 3 stays clear.
  for (const row& r : std::vector<row>{{0, 1, true, false}, {3, 1, true, true}, {3, 0, false, false}, {1, 1, false, false}}) {
    make_world(0);
    prefs().set_string(keys::alldata_lvl, design(0, {}, {}, {}, 20, 4, {{"nm_ground", r.ground}}));
    prefs().set_int("effect", r.effect);
    build_battle_scene(w());
    run(0.1);
    EXPECT_EQ(ai().snow->active_self(), r.snow) << r.ground;
    EXPECT_EQ(ai().rain->active_self(), r.rain) << r.ground;
  }
}

TEST_F(battle_start_test, the_scene_has_a_camera_over_the_field_and_a_sun) {
  make_world(0);
  build_battle_scene(w());
  run(0.1);
  auto* render = w().find_system<engine::render_system>();
  ASSERT_TRUE(render->main_camera());
  engine::object& cam = render->main_camera()->owner();
  EXPECT_GT(cam.position().y, 30.f);
  EXPECT_LT(cam.forward().y, -0.3f) << "looks down at the field at an angle";
  EXPECT_GT(render->scene().items.size(), 10u);
  EXPECT_LT(render->scene().env.sun.direction.y, 0.f);
  EXPECT_FALSE(render->scene().bars.size() == 0) << "units carry their bars";
}

TEST_F(battle_start_test, a_sea_level_sails_its_ships_down_the_water_lanes) {
  start_with_menu(design(5, {}, {}, {"boat", "submarine"}, 60, 3), 0);
  EXPECT_TRUE(ai().list_ground_and_sea[4]->active_self());
  run(30);
  auto spawns = events("spawn");
  ASSERT_GE(spawns.size(), 8u);
  for (const auto& s : spawns) EXPECT_EQ(s["spawner"], "sea");
  EXPECT_FALSE(events("cross").empty()) << "ships reach the border";
}

TEST_F(battle_start_test, the_rampage_banner_shows_for_three_seconds) {
  start_with_menu(design(0, {}, {}, {}, 9), 0);  // rampage below 3 s left, at 6 s
  // The helper has already run 3 s, so the banner is still off here. It comes on at about 6 s and
  // goes at about 9 s, which the last check, at 9.2 s, has just passed.
  engine::ref<engine::object> banner = timer().rampage_obj;
  EXPECT_FALSE(banner->active_self());
  run(3.2);  // 6.2 s in
  EXPECT_TRUE(banner->active_self());
  run(3);
  EXPECT_FALSE(banner->active_self());
}

TEST_F(battle_run_test, the_scene_loads_by_its_build_index_as_the_program_will_load_it) {
  make_world(2);
  // The scene manager calls the builder here, by index, where the other tests call
  // build_battle_scene themselves.
  w().scenes().set_builder(engine::scene_manager::battle, "battle", build_battle_scene);
  w().scenes().load(engine::scene_manager::battle);
  run(20);
  auto spawns = events("spawn");
  ASSERT_FALSE(spawns.empty());
  EXPECT_EQ(hud().lvl, 2);
  EXPECT_EQ(w().scenes().current(), engine::scene_manager::battle);
}

// The closing level adds up the stars as it starts; on a profile that never met the menu that
// must find first-play totals, not absent ones it would take for tampering.
TEST_F(battle_run_test, the_closing_level_on_a_fresh_profile_plays_without_a_ban) {
  make_world(59);
  build_battle_scene(w());
  run(3);
  EXPECT_EQ(prefs().get_int(keys::ban), 0);
  EXPECT_FALSE(events("spawn").empty());
  // The stored hash must be that of the total's decimal text, so a total written without its hash
  // fails here.
  EXPECT_EQ(prefs().get_string(keys::hash_of(keys::all_diamonds)),
            safe_calculator::GenerateHash(std::to_string(prefs().get_int(keys::all_diamonds))));
}
