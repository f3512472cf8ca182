// The HUD in a running battle: the choice panel, the launcher bar, the panels, the fuel and the
// message line.
#include "hud_fixture.hpp"

using namespace game;
using namespace game::test;

TEST_F(hud_test, the_battle_opens_on_the_choice_panel_paused) {
  open(0);
  EXPECT_TRUE(shown("panel_choose_missile"));
  EXPECT_TRUE(game().game_pause);
  EXPECT_TRUE(shown(("card_" + kind(0)).c_str()));
  EXPECT_EQ(launcher_kinds(), std::vector<std::string>{kind(0)});
  EXPECT_TRUE(units().empty());
}
