#pragma once
// A world set up as the program sets up its own: the UI with its scenario steps, the launch
// steps, the battle scene with the full HUD as scene 2 and the menu as scene 1.
#include "hud_fixture.hpp"

#include "engine/core/scenario.hpp"
#include "engine/ui/ui_steps.hpp"
#include "game/battle/launch/launch_steps.hpp"
#include "game/scenes/menu_scene.hpp"

namespace game::test {

class hud_program_test : public hud_test {
protected:
  void boot(int level, uint64_t seed = 7) {
    make_world(level, seed);
    if (testing::Test::HasFatalFailure()) return;
    auto* render = w().find_system<engine::render_system>();
    ui_ = &w().add_system<engine::ui_system>(w(), render->screen_size());
    w().add_system<engine::scenario_steps>();
    engine::register_ui_steps(w(), *ui_);
    register_launch_steps(w());
    w().scenes().set_builder(engine::scene_manager::battle, "battle", build_battle_scene_with_hud);
    w().scenes().set_builder(engine::scene_manager::menu, "menu", build_menu_scene);
    w().scenes().load(engine::scene_manager::battle);
  }
  void play(const std::string& scenario, double seconds) {
    ASSERT_TRUE(engine::start_scenario(w(), std::string(SEPAR_SOURCE_DIR) + "/scenarios/" + scenario, false));
    run(seconds);
  }
};

}  // namespace game::test
