// The menu scene headless: its wake and start order for each account state, the alerts, the
// clamps on the current mission, the refusal of levels this version cannot play, the hand-over
// to the battle behind the loading screen, the store pages, quit and the menu theme.
#include "menu_fixture.hpp"

#include "game/menu/menu_loading.hpp"
#include "game/menu/menu_map.hpp"
#include "game/menu/menu_sync.hpp"
#include "game/settings/soundmngr.hpp"

using namespace game;
using namespace game::test;

namespace {

using S = safe_calculator;

// boot() gets no preparation here, so the profile is empty and the wake itself has to write the
// defaults. The checks then read three places: the shown objects, the values stored on disk and
// the recorded events.
TEST_F(menu_world, a_fresh_profile_gets_panel_0_and_the_first_play_reset) {
  boot();
  EXPECT_EQ(m().shown_panel(), panel_sign_in);
  EXPECT_TRUE(shown("panel_singin"));
  EXPECT_FALSE(shown("panel_main"));
  for (const char* b : {"btn_singin", "btn_get_code", "btn_quest"}) {
    engine::object* o = ui().find_element(b);
    ASSERT_TRUE(o) << b;
    EXPECT_TRUE(o->get<engine::button>()->interactable) << b;
  }
  // The reset and the first slot layout reached the disk.
  EXPECT_EQ(stored_int(keys::firstplay), 1);
  // Only the presence of a layout is checked, so the default slots can change without touching
  // this test.
  EXPECT_FALSE(prefs().get_string(keys::all_slot_item).empty());
  EXPECT_DOUBLE_EQ(w().clock().time_scale(), 1.0) << "the wake sets the time scale";
  // The events come in the order they were recorded, so front() is the first panel the scene
  // reported. It must be the sign-in panel, or another panel would have come up before it.
  auto panels = events("panel");
  ASSERT_FALSE(panels.empty());
  EXPECT_EQ(panels.front()["name"], "panel_singin");
  EXPECT_EQ(panels.front()["shown"], true);
  EXPECT_EQ(text_of("txtallmoneyearned"), "0");
}

// The stored figures are ones a reset would overwrite, so finding 750 and level 4 again after the
// boot shows that the wake left the profile alone.
TEST_F(menu_world, a_signed_up_player_gets_panel_1_and_keeps_the_profile) {
  boot([](engine::pref_store& p) {
    signed_up(p);
    S::SetSecureInt(p, keys::money, 750);
    S::SetSecureInt(p, keys::all_diamonds, 11);
    S::SetSecureInt(p, keys::lvlcanplay, 4);
    p.set_int(keys::myselectedlvl, 4);
    p.set_string(keys::name, "آرش");
    p.set_string(keys::last_time_update, "1403/02/07 09:05:30");
  });
  EXPECT_EQ(m().shown_panel(), panel_main);
  EXPECT_TRUE(shown("panel_main"));
  EXPECT_FALSE(shown("panel_singin"));
  EXPECT_EQ(prefs().get_int(keys::money), 750) << "no first-play reset";
  EXPECT_EQ(prefs().get_int(keys::lvlcanplay), 4);
  EXPECT_EQ(text_of("txtallmoneyearned"), "750");
  EXPECT_EQ(text_of("txtallgetdiamonds"), "11");
  EXPECT_EQ(text_of("txt_curent_name_pl_menu"), "آرش");
  EXPECT_EQ(text_of("txt_last_time_update"), "تاریخ آخرین ذخیره ی بازی بر روی سرور: 1403/02/07 09:05:30");
  // Levels count from 0 in the store and from 1 on the button: a stored selection of 4 is shown as
  // mission 5.
  EXPECT_EQ(text_of("txt_last_mission"), "شروع عملیات -ماموریت:5");
}

// A guest keeps its profile too, but starts on panel 0, whose guest button leads to panel 1.
TEST_F(menu_world, a_guest_gets_panel_0_without_the_reset) {
  // The defaults go in first and the money after them. In the other order the preparation could
  // lose the 90 by itself, and the test could not tell that from a second reset during the wake.
  boot([](engine::pref_store& p) {
    setsettingforfirstplay(p);
    p.set_int(keys::quest, 1);
    S::SetSecureInt(p, keys::money, 90);
  });
  EXPECT_EQ(m().shown_panel(), panel_sign_in);
  EXPECT_EQ(prefs().get_int(keys::money), 90);
  EXPECT_EQ(text_of("txtallmoneyearned"), "90");
}

TEST_F(menu_world, a_banned_profile_shows_the_ban_panel_for_good) {
  boot([](engine::pref_store& p) {
    signed_up(p);
    p.set_int(keys::ban, 1);
  });
  EXPECT_TRUE(shown("panel_ban"));
  EXPECT_TRUE(m().panel_ban_shown());
  // Both ways that could take the player past the ban are tried: closing the message panel and
  // asking for the main panel. The frame afterwards gives a late change the chance to show before
  // the check.
  m().close_panel_msg();
  m().show_panel(panel_main);
  frame();
  EXPECT_TRUE(shown("panel_ban"));
}

// Every button of a feature that a later version brings says so, and the alert closes.
TEST_F(menu_world, later_features_say_they_come_later) {
  boot(signed_up);
  struct entry {
    int panel;
    const char* button;
  };
  // Only the first element names its type. The list's element type is deduced from it, and the
  // bare pairs after it convert to that type.
  for (auto [panel, button] : {entry{panel_sign_in, "btn_singin"}, {panel_sign_in, "btn_get_code"},
                               {panel_main, "btn_missions"},       {panel_main, "btn_video"},
                               {panel_main, "btn_leaderboard"},    {panel_main, "btn_change_name"},
                               {panel_main, "btn_support"},        {panel_main, "btn_news"}}) {
    SCOPED_TRACE(button);
    // The panel is switched by hand for each row, because the sign-in buttons are not on the panel
    // a signed-up player starts on.
    m().show_panel(panel);
    tap(button);
    EXPECT_TRUE(shown("panel_msg"));
    // The text is checked twice, on the label the player reads and in the last recorded alert, so
    // the two cannot drift apart.
    EXPECT_EQ(text_of("txt_msg_alert"), txt_comes_later);
    EXPECT_EQ(last_alert(), txt_comes_later);
    tap("btn_close_msg");
    EXPECT_FALSE(shown("panel_msg"));
  }
}

TEST_F(menu_world, the_alert_closes_with_its_extra_buttons) {
  boot(signed_up);
  m().show_alert_msg("پیام");
  // The extra buttons are switched on directly, as an alert that needs them would leave them.
  // Closing has to switch them off again, or the next plain alert would still carry them.
  m().btn_help.get()->set_active(true);
  m().btn_retry.get()->set_active(true);
  frame();
  EXPECT_TRUE(shown("btn_help"));
  tap("btn_close_msg");
  EXPECT_FALSE(shown("panel_msg"));
  // active_self is the button's own switch, whatever its parents do. Checking only whether the
  // button is visible could pass just because the panel around it is closed.
  EXPECT_FALSE(m().btn_help.get()->active_self());
  EXPECT_FALSE(m().btn_retry.get()->active_self());
}

// After the last level is won "lvlcanplay" is the level count: the button shows and plays the
// last design, and the battle is told that one.
TEST_F(menu_world, the_current_mission_is_clamped_to_the_designs) {
  boot([](engine::pref_store& p) {
    signed_up(p);
    // Five designs have the indexes 0 to 4, so the stored 5 is one past the end. It is clamped to
    // 4, which the button shows as mission 5.
    p.set_string(keys::alldata_lvl, designs(5));
    S::SetSecureInt(p, keys::lvlcanplay, 5);
    p.set_int(keys::myselectedlvl, 5);
  });
  ASSERT_EQ(m().lvl_str.size(), 5u);
  EXPECT_EQ(text_of("txt_last_mission"), "شروع عملیات -ماموریت:5");
  tap("btn_last_mission");
  EXPECT_EQ(stored_int(keys::myselectedlvl), 4) << "written and flushed before the battle loads";
  // Only the selection is clamped. The progress value has to stay at 5, since lowering it to 4
  // would forget that the last level was won.
  EXPECT_EQ(prefs().get_int(keys::lvlcanplay), 5) << "kept as stored";
  run(0.2);
  EXPECT_TRUE(in_battle());
}

TEST_F(menu_world, a_negative_selection_plays_the_first_design) {
  boot([](engine::pref_store& p) {
    signed_up(p);
    // The clamp has a lower end too: -3 becomes index 0, which the label shows as mission 1.
    // Loading writes the clamped 0 back, so the battle does not see the negative value.
    p.set_int(keys::myselectedlvl, -3);
  });
  EXPECT_EQ(text_of("txt_last_mission"), "شروع عملیات -ماموریت:1");
  m().loadgamelevel();
  EXPECT_EQ(stored_int(keys::myselectedlvl), 0);
}

// A level of a mode or ground this version does not know is refused with an alert: nothing is
// written and the menu stays.
TEST_F(menu_world, an_unknown_mode_or_ground_is_refused) {
  struct entry {
    const char* what;
    int mode, ground;
  };
  // The rows break the mode alone, the ground alone and both together, and -1 tests the lower
  // bound of the mode. Each row boots its own scene.
  for (auto [what, mode, ground] : {entry{"mode 9", 9, 0}, {"ground 99", 0, 99}, {"both", 9, 99}, {"mode -1", -1, 0}}) {
    SCOPED_TRACE(what);
    boot([mode, ground](engine::pref_store& p) {
      signed_up(p);
      p.set_string(keys::alldata_lvl, designs(2, mode, ground));
      p.set_int(keys::myselectedlvl, 1);
    });
    ASSERT_EQ(m().lvl_str.size(), 2u);
    std::string refusal;
    // level_playable fills in the reason. That text is compared with the alert below, so the test
    // holds whatever the wording is.
    ASSERT_FALSE(level_playable(m().lvl_str[1], refusal));
    // The selection is set once more after the boot, so the tap aims at level 1 whatever the wake
    // did with the stored value.
    prefs().set_int(keys::myselectedlvl, 1);
    tap("btn_last_mission");
    EXPECT_TRUE(shown("panel_msg"));
    EXPECT_EQ(last_alert(), refusal);
    EXPECT_FALSE(shown("loadingscreen"));
    // Time is allowed to pass before the battle is ruled out, because a load started by mistake
    // would only show some frames later.
    run(0.2);
    EXPECT_FALSE(in_battle());
    EXPECT_EQ(m().shown_panel(), panel_main);
    // The loop boots again for the next row, so this scene must be gone first. The framework calls
    // TearDown once more after the last row, so it has to bear a second call.
    TearDown();
  }
}

// The bar follows the load: full once the engine reports 0.9, which it holds at until the scene
// may activate. A second request meanwhile changes nothing.
TEST_F(menu_world, the_loading_screen_fills_and_a_second_load_is_ignored) {
  boot(signed_up);
  ASSERT_TRUE(m().start_level(0));
  engine::scene_load* load = m().scene_loading();
  ASSERT_TRUE(load);
  // Holding back the activation freezes the load at its last step. Without it the battle would
  // replace the menu before the bar and the second request could be checked.
  load->allow_activation = false;
  EXPECT_TRUE(shown("loadingscreen"));
  run(0.2);
  EXPECT_FLOAT_EQ(load->progress(), 0.9f);
  // The bar shows progress divided by 0.9, so the held 0.9 gives a full bar of 1.
  EXPECT_FLOAT_EQ(m().loading_bar.get()->fill_amount, 1.f);
  EXPECT_TRUE(m().loading());
  prefs().set_int(keys::myselectedlvl, 0);
  // The second request comes in both ways, by a direct call for another level and by the button.
  // Neither may replace the load object or change the stored selection of 0.
  EXPECT_FALSE(m().start_level(1));
  tap("btn_last_mission");
  EXPECT_EQ(m().scene_loading(), load) << "no second load";
  EXPECT_EQ(prefs().get_int(keys::myselectedlvl), 0);
  load->allow_activation = true;
  run(0.1);
  EXPECT_TRUE(in_battle());
}

TEST_F(menu_world, the_loading_picture_is_one_of_them_by_the_seed) {
  boot(signed_up);
  ASSERT_TRUE(m().start_level(0));
  // The load is held so that the loading screen stays up while its picture is examined, and the
  // frame after it lets the picture be chosen.
  m().scene_loading()->allow_activation = false;
  frame();
  auto* pick = m().loadingscreen.get()->get<loading>();
  ASSERT_TRUE(pick);
  ASSERT_GE(pick->shown(), 0);
  // Which picture comes up is left open. The test asks that exactly one is active and that it is
  // the one shown() names.
  int active = 0;
  for (auto& p : pick->img) active += p.get()->active_self() ? 1 : 0;
  EXPECT_EQ(active, 1);
  EXPECT_TRUE(pick->img[size_t(pick->shown())].get()->active_self());
}

// The cache is read at wake; a cache of the wrong shape leaves the designs the scene ships.
TEST_F(menu_world, the_wake_reads_the_cache_or_keeps_the_shipped_designs) {
  boot(signed_up);
  // The count of shipped designs is measured from a boot without a cache, not written down here,
  // so new levels in the scene do not break the test.
  const size_t shipped = m().lvl_str.size();
  EXPECT_GT(shipped, 0u);
  TearDown();
  boot([](engine::pref_store& p) {
    signed_up(p);
    p.set_string(keys::alldata_lvl, designs(3));
  });
  EXPECT_EQ(m().lvl_str.size(), 3u);
  TearDown();
  boot([](engine::pref_store& p) {
    signed_up(p);
    // This text is valid JSON but an object where a list is expected, so it gets past a check that
    // only asks whether the text parses.
    p.set_string(keys::alldata_lvl, R"({"not":"a list"})");
  });
  EXPECT_EQ(m().lvl_str.size(), shipped);
}

// A document that arrives (smaller) while the map is open refills the map and the current
// mission within the new designs.
TEST_F(menu_world, a_shrinking_document_while_the_map_is_open) {
  boot([](engine::pref_store& p) {
    signed_up(p);
    // With 20 designs and level 14 selected the map opens on page 2. Four designs then leave
    // neither that page nor that level: the map returns to page 0, and the selection is clamped to
    // index 3, shown as mission 4.
    p.set_string(keys::alldata_lvl, designs(20));
    S::SetSecureInt(p, keys::lvlcanplay, 14);
    p.set_int(keys::myselectedlvl, 14);
  });
  tap("btn_open_map");
  ASSERT_EQ(m().shown_panel(), panel_map);
  auto* map = m().map.get();
  ASSERT_TRUE(map);
  EXPECT_EQ(map->page(), 2);
  auto few = *parse_level_designs(designs(4)).value;
  m().set_level_designs(few);
  frame();
  EXPECT_EQ(m().lvl_str.size(), 4u);
  EXPECT_EQ(map->page(), 0);
  EXPECT_EQ(text_of("txt_last_mission"), "شروع عملیات -ماموریت:4");
  // With no designs at all the label still falls back to mission 1, but there is nothing to play.
  // Loading has to refuse with an alert, not index into an empty list.
  m().set_level_designs({});
  frame();
  EXPECT_EQ(text_of("txt_last_mission"), "شروع عملیات -ماموریت:1");
  m().loadgamelevel();
  EXPECT_EQ(last_alert(), txt_no_levels);
  EXPECT_FALSE(m().loading());
}

TEST_F(menu_world, the_store_buttons_open_their_pages) {
  // The variables are removed again before the buttons are tapped, so the menu must have taken the
  // addresses during the boot. Leaving them set would carry them into later tests, since the
  // environment belongs to the whole process.
  setenv("SEPAR_STORE_ADDRESS_A", "https://a.example.org/separ", 1);
  setenv("SEPAR_STORE_ADDRESS_B", "https://b.example.org/separ", 1);
  boot(signed_up);
  unsetenv("SEPAR_STORE_ADDRESS_A");
  unsetenv("SEPAR_STORE_ADDRESS_B");
  tap("btn_store_a");
  tap("btn_store_b");
  m().show_panel_update();
  tap("btn_update");
  auto opened = events("open_address");
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0]["address"], "https://a.example.org/separ");
  EXPECT_EQ(opened[1]["address"], "https://b.example.org/separ");
  // The update button has no address of its own: it opens the page of store A.
  EXPECT_EQ(opened[2]["address"], "https://a.example.org/separ");
  tap("btn_close_update");
  EXPECT_FALSE(shown("panel_update"));
}

TEST_F(menu_world, a_store_address_that_is_not_a_web_page_is_refused) {
  setenv("SEPAR_STORE_ADDRESS_A", "file:///etc/passwd", 1);
  boot(signed_up);
  unsetenv("SEPAR_STORE_ADDRESS_A");
  tap("btn_store_a");
  // Both halves matter: nothing is handed to the system to open, and the player is told so, not
  // left with a dead button.
  EXPECT_TRUE(events("open_address").empty());
  EXPECT_EQ(last_alert(), txt_store_failed);
}

TEST_F(menu_world, quit_ends_the_run) {
  boot(signed_up);
  EXPECT_FALSE(w().quit_requested());
  tap("btn_quit");
  EXPECT_TRUE(w().quit_requested());
}

TEST_F(menu_world, the_guest_panel_toggles_and_refuses_a_blank_name) {
  boot([](engine::pref_store& p) {
    // The catalogues have come: the guest button opens the guest panel.
    p.set_int(keys::data_lvl_recived, 1);
    p.set_int(keys::data_enemy_recived, 1);
    p.set_int(keys::data_missile_recived, 1);
  });
  EXPECT_FALSE(shown("panel_quest_login"));
  tap("btn_quest");
  ASSERT_TRUE(shown("panel_quest_login")) << last_alert();
  // The tap gives the field the focus, which the fed text needs to reach it. Three blanks are used
  // because a plain test for an empty name would let them through.
  tap("inp_quest_name");
  ui().feed_text("   ");
  tap("btn_quest_login");
  EXPECT_EQ(last_alert(), sync_texts::invalid_name);
  // The alert is closed first, since it lies over the guest panel and its close button.
  tap("btn_close_msg");
  tap("btn_close_quest");
  EXPECT_FALSE(shown("panel_quest_login"));
}

TEST_F(menu_world, the_settings_button_opens_the_settings_panel) {
  boot(signed_up);
  tap("btn_setting");
  EXPECT_TRUE(shown("panel_setting"));
}

TEST_F(menu_world, the_menu_theme_plays_at_the_stored_volume_unless_muted) {
  // Sound has to be asked for before boot(), which builds the world.
  with_audio_ = true;
  for (int mute : {0, 1}) {
    SCOPED_TRACE(mute);
    boot([mute](engine::pref_store& p) {
      signed_up(p);
      p.set_int(keys::first_setting_geraphic, 1);
      p.set_int(keys::mute, mute);
      p.set_float(keys::musicvol, 0.4f);
    });
    auto* audio = w().find_system<engine::audio_system>();
    ASSERT_TRUE(audio);
    // A machine without a sound driver cannot answer the checks below, so the test is skipped
    // there and does not fail.
    if (!audio->available()) GTEST_SKIP() << "no audio driver";
    auto* snd = w().find("soundmngr")->get<soundmngr>();
    auto* src = snd->src.get();
    ASSERT_TRUE(src);
    ASSERT_FALSE(snd->soundmarahel.empty());
    // The clip is set in both rows: muting silences the source but does not take the theme away,
    // so it can be heard once the mute is lifted.
    EXPECT_EQ(src->clip, snd->soundmarahel[0]);
    EXPECT_EQ(src->mute(), mute == 1);
    if (mute == 0) {
      EXPECT_TRUE(src->is_playing());
      EXPECT_FLOAT_EQ(audio->volume("musicvol"), 0.4f);
    }
    TearDown();
  }
}

}  // namespace
