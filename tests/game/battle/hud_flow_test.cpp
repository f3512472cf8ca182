// The HUD in a running battle: the choice panel, the launcher bar, the panels, the fuel and the
// message line.
#include "hud_fixture.hpp"

using namespace game;
using namespace game::test;

// No tap comes before these checks. The two frames that open() runs must already have paused the
// game and built the launcher of the first catalogue kind, with no unit on the field.
TEST_F(hud_test, the_battle_opens_on_the_choice_panel_paused) {
  open(0);
  EXPECT_TRUE(shown("panel_choose_missile"));
  EXPECT_TRUE(game().game_pause);
  EXPECT_TRUE(shown(("card_" + kind(0)).c_str()));
  EXPECT_EQ(launcher_kinds(), std::vector<std::string>{kind(0)});
  EXPECT_TRUE(units().empty());
}

TEST_F(hud_test, the_stored_slot_map_is_compacted_and_builds_its_launchers_in_order) {
  // Slot 0 holds kind 5 and slot 2 holds kind 2, yet the result is 2 then 5. Here the kinds come
  // out by ascending index, not by stored slot, and -1 marks an empty slot.
  open(0, {}, [](engine::pref_store& p) {
    p.set_string(keys::all_slot_item, R"({"0":5,"1":-1,"2":2,"3":-1,"4":-1,"5":-1,"6":-1,"7":-1})");
  });
  EXPECT_EQ(game().selected_item, (hud::slot_map{{0, 2}, {1, 5}, {2, -1}, {3, -1}, {4, -1}, {5, -1}, {6, -1}, {7, -1}}));
  EXPECT_EQ(launcher_kinds(), (std::vector<std::string>{kind(2), kind(5)}));
  tap("btn_close_new_enemy");
  tap("btn_close_choose_missile");
  // The map in memory is compared before the taps; the profile is compared only after the choice
  // panel has closed.
  EXPECT_EQ(prefs().get_string(keys::all_slot_item), R"({"0":2,"1":5,"2":-1,"3":-1,"4":-1,"5":-1,"6":-1,"7":-1})");
}

TEST_F(hud_test, cards_choose_and_drop_kinds_and_locked_ones_ignore_taps) {
  open(0);
  tap("btn_close_new_enemy");
  tap("card_" + kind(0));
  EXPECT_EQ(launcher_kinds(), std::vector<std::string>{kind(0)}) << "the only chosen kind stays";
  // With a second kind chosen, kind 0 is no longer the only one, so the same tap that was ignored
  // above can now drop it.
  tap("card_" + kind(3));
  EXPECT_EQ(launcher_kinds(), (std::vector<std::string>{kind(0), kind(3)}));
  EXPECT_TRUE(shown("slot_1"));
  tap("card_" + kind(0));
  EXPECT_EQ(launcher_kinds(), std::vector<std::string>{kind(3)});
  // A need of zero would leave nothing to lock the card, and the tap below would then test
  // something else.
  ASSERT_GT(game().all_items.missiles[1].nm_diamond_need, 0);
  tap("card_" + kind(1));
  EXPECT_EQ(launcher_kinds(), std::vector<std::string>{kind(3)}) << "locked by stars";
  engine::object* lock = ui().find_element("card_" + kind(1))->find_child("txt_msg");
  EXPECT_EQ(lock->get<engine::ui_text>()->text, std::to_string(game().all_items.missiles[1].nm_diamond_need) + " ستاره نیاز است");
}

TEST_F(hud_test, with_allslot_no_card_is_locked) {
  open(0, {}, [](engine::pref_store& p) { p.set_int(keys::allslot, 1); });
  tap("btn_close_new_enemy");
  // active_self reads the lock picture's own flag, so a hidden parent cannot make this pass.
  for (size_t i = 0; i < game().all_items.missiles.size(); ++i)
    EXPECT_FALSE(ui().find_element("card_" + kind(i))->find_child("img_lock")->active_self()) << kind(i);
  tap("card_" + kind(20));
  EXPECT_EQ(launcher_kinds(), (std::vector<std::string>{kind(0), kind(20)}));
}

TEST_F(hud_test, commander_and_victory_launcher_bars) {
  const auto slots = [](engine::pref_store& p) { p.set_string(keys::all_slot_item, R"({"0":3,"1":4})"); };
  // The same stored slots go into three new battles. Mode 1 passes them over for the first kind,
  // mode 6 gives no launcher, and mode 0 uses them as stored.
  open(0, one_level(1), slots);
  EXPECT_EQ(launcher_kinds(), std::vector<std::string>{kind(0)});
  open(0, one_level(6), slots);
  EXPECT_TRUE(launcher_kinds().empty());
  open(0, one_level(0), slots);
  EXPECT_EQ(launcher_kinds(), (std::vector<std::string>{kind(3), kind(4)}));
}

TEST_F(hud_test, the_hint_by_mode_and_the_match_starting_when_it_closes) {
  struct row {
    int mode;
    int hint;  // -1: none
  };
  // Mode 7 still opens the hint panel, but -1 equals no index from 0 to 7, so all eight pictures
  // must be hidden.
  for (const row r : {row{0, 0}, {1, 1}, {2, 3}, {3, 6}, {4, 2}, {5, 5}, {6, 7}, {7, -1}}) {
    open(0, one_level(r.mode));
    tap("btn_close_choose_missile");
    ASSERT_TRUE(shown("panel_hint")) << r.mode;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(shown(("hint_" + std::to_string(i)).c_str()), i == r.hint) << r.mode;
    EXPECT_EQ(shown("img_enemy"), r.mode == 3);
    EXPECT_TRUE(game().game_pause);
    tap("btn_close_hint");
    EXPECT_FALSE(game().game_pause);
    EXPECT_FALSE(shown("panel_hint"));
    EXPECT_EQ(shown("btnvic"), r.mode == 6);
    EXPECT_EQ(timer().time_start > 0, r.mode != 6) << "the victory parade has no timer";
  }
}

TEST_F(hud_test, the_new_enemy_panel_shows_only_for_a_described_kind) {
  open(0);
  EXPECT_TRUE(shown("panel_new_enemy"));
  EXPECT_EQ(game().view.name_new_enemy.get()->text, "نام:جیپ");
  // A level that names a kind with no description must skip this panel and still open the choice
  // panel.
  open(0, one_level(0, 60, R"(,"key_new_enemy":"no_such_kind")"));
  EXPECT_FALSE(shown("panel_new_enemy"));
  EXPECT_TRUE(shown("panel_choose_missile"));
}

TEST_F(hud_test, fuel_charges_by_game_time_only_during_the_match) {
  std::string designs = "[";
  // Level indices start at 0, so opening level 15 takes sixteen designs.
  for (int i = 0; i < 16; ++i) designs += (i ? "," : "") + level_json(0);
  designs += "]";
  open(15, designs);
  const float start = game().naftcount();
  run(2);
  EXPECT_FLOAT_EQ(game().naftcount(), start) << "nothing charges before the match";
  start_match();
  // The cap is raised well out of reach, otherwise it could cut the charge short and spoil the
  // rates: 5 s at 0.6 is 3.0, and 5 s at 1.0 is 5.0.
  game().maxnaft = 1000;
  float before = game().naftcount();
  run(5);
  EXPECT_NEAR(game().naftcount() - before, 3.0f, 0.05f) << "0.6 a second offline on level 15";
  game().net_connected = true;
  before = game().naftcount();
  run(5);
  EXPECT_NEAR(game().naftcount() - before, 5.0f, 0.05f) << "1.0 a second online";
  const mooshaki_spawner* l = game().bar.get()->list_missile_selected.front().get();
  EXPECT_FLOAT_EQ(l->black.get()->fill_amount, game().naftcount() / float(l->kamkon)) << "the charge overlay";
  tap("btn_pause");
  before = game().naftcount();
  // Frames go on running here; only the pause keeps the fuel still.
  run(2);
  EXPECT_FLOAT_EQ(game().naftcount(), before);
  tap("btn_resume");
  EXPECT_FALSE(game().game_pause);
}

TEST_F(hud_test, a_second_message_replaces_the_first_and_restarts_small) {
  open(0);
  start_match();
  auto* line = game().view.txt_msg_missile.get();
  game().show_msg_missile_end("یک");
  // Half a second in, the line has grown past its starting size of 12, so the reset to 12 below
  // can be told from no change.
  run(0.5);
  EXPECT_GT(line->font_size, 12.f);
  game().show_msg_missile_end("دو");
  EXPECT_EQ(line->text, "دو");
  EXPECT_FLOAT_EQ(line->font_size, 12.f);
  // The growth to 32 takes about a second, counted from the second message. At 1.05 s the line is
  // full size and still shown; at 2.05 s it is gone.
  run(1.05);
  EXPECT_FLOAT_EQ(line->font_size, 32.f);
  EXPECT_TRUE(shown("txt_msg_missile"));
  run(1.0);
  EXPECT_FALSE(shown("txt_msg_missile"));
}
