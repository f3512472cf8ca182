// A scenario fired at a running battle in a world set up as the program sets up its own (the
// battle scene with the full HUD): the launch steps press the real launcher buttons and drag
// through the UI's pointer.
#include "launch_fixture.hpp"

#include <fstream>

#include "engine/core/scenario.hpp"
#include "engine/ui/ui_steps.hpp"
#include "game/scenes/scenes.hpp"
#include "game/battle/launch/launch_steps.hpp"

using namespace game;
using namespace game::test;

class fire_scenario_test : public battle_test {
protected:
  void play(const std::string& scenario, double seconds) {
    make_world(0);
    auto* render = w().find_system<engine::render_system>();
    auto& ui = w().add_system<engine::ui_system>(w(), render->screen_size());
    w().add_system<engine::scenario_steps>();
    engine::register_ui_steps(w(), ui);
    register_launch_steps(w());
    // The program's own battle: its jeeps stop and go as they do when played.
    register_scenes(w());
    w().scenes().load(engine::scene_manager::battle);
    ASSERT_TRUE(engine::start_scenario(w(), scenario, false));
    run(seconds);
  }
};

TEST_F(fire_scenario_test, fire_at_level_0_launches_hits_kills_and_pays) {
  play(std::string(SEPAR_SOURCE_DIR) + "/scenarios/fire-at-level-0.json", 24);
  for (const auto& e : events("script")) EXPECT_NE(e.value("outcome", ""), "failed") << e.dump();
  for (const auto& e : events("log")) EXPECT_NE(e.value("level", ""), "error") << e.dump();
  auto launches = events("launch");
  ASSERT_EQ(launches.size(), 3u);
  EXPECT_EQ(launches[0]["kind"], "fajr");
  EXPECT_EQ(launches[2]["kind"], "oghab");
  EXPECT_EQ(events("refusal").size(), 1u) << "the last shot is let go over the cancel zone";
  size_t blasts = 0;
  for (const auto& e : events("explosion")) blasts += e["by"] == "missile";
  EXPECT_EQ(blasts, 3u);
  bool fajr_damage = false;
  for (const auto& e : events("damage")) fajr_damage |= e["source"] == "fajr";
  EXPECT_TRUE(fajr_damage);
  EXPECT_GE(events("death").size(), 1u);
  EXPECT_GE(events("payout").size(), 1u);
  EXPECT_EQ(prefs().get_int(keys::missile_stock("fajr")), 8);
  EXPECT_EQ(prefs().get_int(keys::missile_stock("oghab")), 39);
}

// A drag whose target vanishes while the finger is still on the way fails the step, and a
// failed step launches nothing, whatever release it asked for.
TEST_F(fire_scenario_test, a_launch_whose_target_vanishes_mid_drag_launches_nothing) {
  for (const char* release : {"field", "cancel"}) {
    SCOPED_TRACE(release);
    const std::string path = testing::TempDir() + "vanishing-target-" + release + ".json";
    {
      nlohmann::json s = {{"name", "vanishing-target"},
                          {"steps",
                           {{{"step", "wait_frames"}, {"frames", 3}},
                            {{"step", "tap"}, {"target", "btn_close_new_enemy"}},
                            {{"step", "tap"}, {"target", "btn_close_choose_missile"}},
                            {{"step", "tap"}, {"target", "btn_close_hint"}},
                            {{"step", "launch_at_enemy"},
                             {"launcher", "oghab"},
                             {"unit", "nearest"},
                             {"within", 20},
                             {"frames", 120},
                             {"release", release}}}}};
      std::ofstream(path) << s.dump();
    }
    make_world(0);
    auto* render = w().find_system<engine::render_system>();
    auto& ui = w().add_system<engine::ui_system>(w(), render->screen_size());
    w().add_system<engine::scenario_steps>();
    engine::register_ui_steps(w(), ui);
    register_launch_steps(w());
    register_scenes(w());
    w().scenes().load(engine::scene_manager::battle);
    ASSERT_TRUE(engine::start_scenario(w(), path, false));
    const int before = 40;
    // Wait for the drag to begin on the first unit, then take every unit off the field and
    // stop the spawners, so no unit is left to swing to.
    bool dragging = false;
    for (int i = 0; i < 60 * 25 && !dragging; ++i) {
      w().frame(1.0 / 60.0);
      for (const auto& e : events("script"))
        dragging |= e.value("kind", "") == "launch_at_enemy" && e.value("outcome", "") == "start";
    }
    ASSERT_TRUE(dragging);
    for (int i = 0; i < 10; ++i) w().frame(1.0 / 60.0);
    ai().cancel_all_spawner();
    for (auto* u : units()) w().destroy(u->owner());
    run(4);
    bool failed = false;
    for (const auto& e : events("script"))
      failed |= e.value("kind", "") == "launch_at_enemy" && e.value("outcome", "") == "failed";
    EXPECT_TRUE(failed);
    EXPECT_TRUE(events("launch").empty());
    EXPECT_EQ(prefs().get_int(keys::missile_stock("oghab")), before);
  }
}
