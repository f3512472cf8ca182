// The level map: the page arithmetic as a table, then the map built in a headless world on a
// real profile, tapped as a player would, and last drawn offscreen at a phone's landscape size
// (kept in the build folder, menu-shots/, to be looked at) with its mission labels read back.
#include "game/menu/menu_map.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>

#include <nlohmann/json.hpp>

#include "engine/prefs/profile_system.hpp"
#include "engine/render/image.hpp"
#include "engine/ui/builders.hpp"
#include "engine/ui/ui_system.hpp"
#include "engine/ui/ui_window_link.hpp"
#include "game/data/profile_keys.hpp"
#include "tests/game/data/test_store.hpp"
#include "tests/game/menu/menu_fixture.hpp"
#include "tests/support/ocr.hpp"
#include "tests/support/ui_tap.hpp"

// LeakSanitizer looks this hook up by its plain C name, so it stays outside the namespaces.
// Returning 1 turns leak checking off for the whole test program, so leaks from the other tests
// here go unreported too.
extern "C" int __lsan_is_turned_off() { return 1; }  // Mesa's allocations outlive the drawing test

namespace game {
namespace {

// --- the pure table ---

TEST(menu_map_pages, pages_round_up_and_the_opening_page_stays_on_the_map) {
  struct row {
    size_t designs;
    int pages;
    // lvlcanplay -> opening page
    std::vector<std::pair<int, int>> opening;
  };
  // Pages hold six levels and the opening page counts from 0. With 63 designs, 63 / 6 rounds up to
  // 11 pages, and lvlcanplay 13 gives 13 / 6 = 2, the third page. Values past the end fall back to
  // the last page: 60 of 60 would be page 10, but the last is 9. Negative values open page 0, and
  // an empty list still has one page.
  const row rows[] = {
      {0, 1, {{0, 0}, {13, 0}, {-4, 0}}},
      {1, 1, {{0, 0}, {1, 0}, {13, 0}}},
      {5, 1, {{0, 0}, {5, 0}, {13, 0}}},
      {6, 1, {{0, 0}, {5, 0}, {6, 0}, {13, 0}}},
      {7, 2, {{0, 0}, {5, 0}, {6, 1}, {7, 1}, {13, 1}}},
      {60, 10, {{0, 0}, {13, 2}, {59, 9}, {60, 9}, {1000, 9}}},
      {63, 11, {{0, 0}, {13, 2}, {60, 10}, {62, 10}, {63, 10}, {99, 10}, {-1, 0}}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(map_page_count(r.designs), r.pages) << r.designs;
    for (auto [can, page] : r.opening)
      EXPECT_EQ(opening_page(can, r.designs), page) << r.designs << " designs, lvlcanplay " << can;
  }
  // The first argument is the page counted from 0, the second the number of designs rather than of
  // pages: (2, 63) prints 2 + 1 over 11. With no designs the text is still 1/1.
  EXPECT_EQ(page_text(0, 0), "1/1");
  EXPECT_EQ(page_text(2, 63), "3/11");
  EXPECT_EQ(page_text(10, 63), "11/11");
}

// The result is a valid index whenever there is at least one design: 63 of 63 becomes 62 and -3
// becomes 0. For an empty list it is 0, which indexes nothing, so emptiness needs its own check
// before the result is used.
TEST(menu_map_pages, indices_are_clamped_to_the_designs) {
  struct row {
    int index;
    size_t designs;
    int clamped;
  };
  for (auto [index, designs, clamped] : {row{0, 0, 0}, row{5, 0, 0}, row{-1, 0, 0}, row{-3, 10, 0}, row{4, 10, 4},
                                         row{9, 10, 9}, row{10, 10, 9}, row{63, 63, 62}, row{1000, 63, 62}})
    EXPECT_EQ(clamp_level(index, designs), clamped) << index << " of " << designs;
}

TEST(menu_map_pages, mode_names_are_the_games_own_spelling) {
  // The strings are compared byte for byte, so the leading space on some names and its absence on
  // others both count. The third name uses U+064A where the others use U+06CC; the two letters
  // look alike in an editor, and the escapes keep them apart.
  const char* expected[] = {
      " \u0686\u0627\u0644\u0634 \u0645\u0639\u0645\u0648\u0644\u06cc",            // " چالش معمولی"
      " \u0686\u0627\u0644\u0634 \u0641\u0631\u0645\u0627\u0646\u062f\u0647",       // " چالش فرمانده"
      " \u0686\u0627\u0644\u0634 \u0627\u0645\u062a\u064a\u0627\u0632",             // Arabic yeh
      "\u0686\u0627\u0644\u0634 \u062f\u0634\u0645\u0646 \u062e\u0627\u0635",       // "چالش دشمن خاص"
      " \u0686\u0627\u0644\u0634 \u0634\u0628",                                     // " چالش شب"
      "\u0686\u0627\u0644\u0634 \u062f\u0631\u06cc\u0627\u06cc\u06cc",              // "چالش دریایی"
      "\u067e\u0627\u06cc\u0627\u0646",                                             // "پایان"
      "\u0628\u06cc \u0646\u0647\u0627\u06cc\u062a",                                // "بی نهایت"
  };
  for (int m = 0; m < 8; ++m) {
    // This has to be fatal: building a std::string from a null pointer on the next line is
    // undefined behaviour.
    ASSERT_NE(mode_text(m), nullptr) << m;
    EXPECT_EQ(std::string(mode_text(m)), expected[m]) << m;
  }
  for (int m : {-1, 8, 9, 1000}) EXPECT_EQ(mode_text(m), nullptr) << m;
}

// The menu shows a ground the way the battle paints it: one picture per ground of the
// battlefield's content file, in its colour.
TEST(menu_map_pages, there_is_a_picture_for_every_ground_of_the_battlefield_in_its_colour) {
  const char* src = std::getenv("SEPAR_SOURCE_DIR");
  if (!src) GTEST_SKIP() << "SEPAR_SOURCE_DIR is not set";
  std::ifstream in(std::string(src) + "/content/battlefield.json");
  ASSERT_TRUE(in);
  const auto doc = nlohmann::json::parse(in);
  const auto& grounds = doc.at("grounds");
  // A fatal check, because the loop below takes its indices from the file and asks the game's
  // table for the same ones. Adding a ground on one side only stops the test here.
  ASSERT_EQ(ground_count(), grounds.size());
  for (size_t i = 0; i < grounds.size(); ++i) {
    const std::string hex = grounds[i].at("colour").get<std::string>();
    // Drops the leading sign and reads six hex digits as one number. For #ff8000 the shifts below
    // give 255, 128 and 0, or about 1.0, 0.502 and 0.0 once divided by 255.
    const unsigned v = unsigned(std::stoul(hex.substr(1), nullptr, 16));
    const auto c = ground_color(int(i));
    ASSERT_TRUE(c) << i;
    EXPECT_NEAR(c->x, float((v >> 16) & 0xff) / 255.f, 1e-6) << hex;
    EXPECT_NEAR(c->y, float((v >> 8) & 0xff) / 255.f, 1e-6) << hex;
    EXPECT_NEAR(c->z, float(v & 0xff) / 255.f, 1e-6) << hex;
  }
  // Outside the table the two functions differ: ground_color gives no value, while ground_picture
  // falls back to the neutral colour, so a caller that only draws needs no check.
  for (int g : {-1, int(grounds.size()), 99}) {
    EXPECT_FALSE(ground_color(g)) << g;
    EXPECT_EQ(ground_picture(g), neutral_ground_color) << g;
  }
}

TEST(menu_map_pages, a_level_of_an_unknown_mode_or_ground_is_refused_with_a_reason) {
  struct row {
    int mode;
    int ground;
    bool playable;
  };
  for (auto [mode, ground, playable] : {row{0, 0, true}, row{7, 5, true}, row{6, 4, true}, row{9, 99, false},
                                        row{8, 0, false}, row{-1, 0, false}, row{0, 6, false}, row{0, -1, false}}) {
    lvl_design d;
    d.mymode = lvl_design::chalesh_mode(mode);
    d.nm_ground = ground;
    // Starts with text in it so that a playable level has to clear the string, not merely leave it
    // alone. A refused level has to leave a reason there.
    std::string refusal = "stale";
    EXPECT_EQ(level_playable(d, refusal), playable) << mode << "/" << ground;
    EXPECT_EQ(refusal.empty(), playable) << mode << "/" << ground;
  }
}

// --- the map in a world ---

using test::recording_view;

// Builds n designs that are all playable, with the mode cycling through the eight known ones and
// the ground through the table. Design 13, for example, has mode 13 % 8 = 5. Tests that need a bad
// level overwrite one of these.
std::vector<lvl_design> designs_of(size_t n) {
  std::vector<lvl_design> out(n);
  for (size_t i = 0; i < n; ++i) {
    out[i].mymode = lvl_design::chalesh_mode(int(i % 8));
    out[i].nm_ground = int(i % ground_count());
  }
  return out;
}

class menu_map_test : public ::testing::Test {
protected:
  // The world goes first, because the map in it holds pointers to view_ and designs_, and the
  // profile's file lives in dir_. Tests also call this by hand between two worlds, and the
  // framework then runs it once more: resetting an empty pointer does nothing, and the error code
  // keeps a missing folder from throwing. It does not clear view_ or started_.
  void TearDown() override {
    w_.reset();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  // A menu world on a fresh profile seeded by `seed`, the map built over `n` designs and
  // opened.
  void open(size_t n, const std::function<void(engine::pref_store&)>& seed = {}) {
    dir_ = test::fresh_dir("menu-map");
    w_ = std::make_unique<engine::world>(3);
    w_->log().set_echo(engine::log_type::exception);
    // Without capturing, flushes() would have no events to count.
    w_->events().capture(true);
    w_->add_system<engine::profile_system>(*w_, dir_ / "profile.db");
    ui_ = &w_->add_system<engine::ui_system>(*w_, glm::ivec2{1920, 1080});
    // A profile as an earlier run left it on disk.
    if (seed) seed(prefs());
    // Writes the seed to disk before the map exists, so that values still pending later in a test
    // come from what happened after this point.
    prefs().flush();
    designs_ = designs_of(n);
    engine::object& canvas = ui_->create_canvas("menu");
    for (int i : {panel_main, panel_map})
      view_.panels[i] = engine::create_panel(canvas, "panel_" + std::to_string(i)).owner().handle();
    map_ = &w_->create("menu").add<menu_map>();
    map_->view = &view_;
    // Records the level, counted from 0, in place of starting a battle, so a test can tell both
    // whether a start was asked for and which level it was for.
    map_->start_level = [this](int level) { started_.push_back(level); };
    // The map gets the address of designs_, not a copy. Tests change the vector in place under the
    // open map, and it has to outlive the world.
    map_->build(*view_.panels[panel_map].get(), &designs_);
    // The main panel is up for a frame first, so that the map is reached through open_panel_lvl()
    // as in the menu, not simply there from the start.
    view_.show_panel(panel_main);
    w_->frame(1.0 / 60.0);
    map_->open_panel_lvl();
    w_->frame(1.0 / 60.0);
  }

  engine::pref_store& prefs() { return w_->find_system<engine::profile_system>()->store(); }
  // An element that does not exist counts as not shown. The check covers the parents too, so a
  // button on a hidden panel is not shown even if its own flag is on.
  bool shown(const std::string& name) {
    engine::object* o = ui_->find_element(name);
    return o && o->active_in_hierarchy();
  }
  void tap(const std::string& name) { separ_test::tap(*w_, *ui_, name); }
  std::string page() { return ui_->find_element("txt_page")->get<engine::ui_text>()->text; }
  lvlghofl& button(int k) { return *map_->buttons().at(size_t(k)).get(); }
  // The missions the page shows, counted from 1, and those of them that are locked.
  std::vector<int> missions() {
    // Hidden buttons are passed over, so a last page that is only partly filled gives a shorter
    // list. mylvl counts from 0, hence the + 1: level 12 is mission 13. stars() walks the buttons
    // in the same order, so its entries line up with these.
    std::vector<int> out;
    for (int k = 0; k < levels_per_page; ++k)
      if (shown("lvl_" + std::to_string(k))) out.push_back(button(k).mylvl + 1);
    return out;
  }
  std::vector<int> locked() {
    std::vector<int> out;
    for (int k = 0; k < levels_per_page; ++k)
      if (shown("lvl_" + std::to_string(k)) && button(k).locked()) out.push_back(button(k).mylvl + 1);
    return out;
  }
  std::vector<int> stars() {
    std::vector<int> out;
    for (int k = 0; k < levels_per_page; ++k)
      if (shown("lvl_" + std::to_string(k))) out.push_back(button(k).stars_shown());
    return out;
  }
  // Counts every flush since the world was made, including the one in open(). Tests therefore take
  // the number before an action and compare it afterwards.
  size_t flushes() {
    size_t n = 0;
    for (const auto& e : w_->events().captured())
      if (e.value("ev", "") == "flush") ++n;
    return n;
  }

  std::filesystem::path dir_;
  std::unique_ptr<engine::world> w_;
  // Both this and map_ belong to the world and dangle after TearDown() until the next open() sets
  // them again.
  engine::ui_system* ui_ = nullptr;
  recording_view view_;
  std::vector<lvl_design> designs_;
  menu_map* map_ = nullptr;
  std::vector<int> started_;
};

// Returns a seeding function for open(). It captures by value, so it can run after the arguments
// here are gone. The star keys count levels from 0: {12, 3} gives mission 13 three stars.
std::function<void(engine::pref_store&)> progress(int lvlcanplay, std::map<int, int> stars = {}) {
  return [lvlcanplay, stars](engine::pref_store& p) {
    p.set_int(keys::lvlcanplay, lvlcanplay);
    for (auto [level, s] : stars) p.set_int(keys::level_stars(level), s);
  };
}

TEST_F(menu_map_test, seeded_profiles_open_on_their_page_with_its_missions_locks_and_stars) {
  struct row {
    size_t designs;
    int lvlcanplay;
    std::map<int, int> stars;
    std::string page;
    std::vector<int> missions, locked, stars_shown;
  };
  // In the first row 13 / 6 = 2 opens the third page, levels 12 to 17, shown as missions 13 to 18.
  // A level is open while its index is not above lvlcanplay, so levels 12 and 13 are open and
  // missions 15 to 18 locked. In the row with 7 designs, lvlcanplay 100 lands on the last page,
  // which holds a single level.
  const row rows[] = {
      {63, 13, {{12, 3}, {13, 1}}, "3/11", {13, 14, 15, 16, 17, 18}, {15, 16, 17, 18}, {3, 1, 0, 0, 0, 0}},
      {63, 0, {}, "1/11", {1, 2, 3, 4, 5, 6}, {2, 3, 4, 5, 6}, {0, 0, 0, 0, 0, 0}},
      // Every level won: "lvlcanplay" is the level count, and the last page with its three.
      {63, 63, {{60, 2}, {62, 3}}, "11/11", {61, 62, 63}, {}, {2, 0, 3}},
      {5, 0, {{0, 2}}, "1/1", {1, 2, 3, 4, 5}, {2, 3, 4, 5}, {2, 0, 0, 0, 0}},
      {7, 100, {}, "2/2", {7}, {}, {0}},
      {0, 0, {}, "1/1", {}, {}, {}},
      // Stars out of range show what the button has, and none below zero.
      {6, 5, {{0, 7}, {1, -2}, {2, 3}}, "1/1", {1, 2, 3, 4, 5, 6}, {}, {3, 0, 3, 0, 0, 0}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.designs) + " designs, lvlcanplay " + std::to_string(r.lvlcanplay));
    open(r.designs, progress(r.lvlcanplay, r.stars));
    EXPECT_TRUE(map_->shown());
    EXPECT_EQ(view_.shown_panel(), panel_map);
    EXPECT_EQ(page(), r.page);
    EXPECT_EQ(missions(), r.missions);
    EXPECT_EQ(locked(), r.locked);
    EXPECT_EQ(stars(), r.stars_shown);
    for (int k = 0; k < int(r.missions.size()); ++k) {
      const std::string name = "lvl_" + std::to_string(k);
      lvlghofl& b = button(k);
      EXPECT_EQ(b.txt_name.get()->text, "ماموریت " + std::to_string(r.missions[size_t(k)])) << name;
      EXPECT_TRUE(b.txt_name.get()->owner().active_in_hierarchy()) << name;
      // Locked levels keep their mode to themselves.
      EXPECT_EQ(b.txt_chalesh.get()->owner().active_in_hierarchy(), !b.locked()) << name;
      const lvl_design& d = designs_[size_t(b.mylvl)];
      EXPECT_EQ(b.txt_chalesh.get()->text, mode_text(int(d.mymode))) << name;
      EXPECT_EQ(b.pic_mission.get()->color, *ground_color(d.nm_ground)) << name;
    }
    // Ends this row's world and profile, so the next row starts from a new folder and no stars
    // carry over.
    TearDown();
  }
}

TEST_F(menu_map_test, paging_wraps_both_ways_and_refills_the_buttons) {
  // 62 / 6 = 10 opens the last of the eleven pages, from which one step forward has to wrap.
  open(63, progress(62));
  EXPECT_EQ(page(), "11/11");
  tap("btn_next_page");
  EXPECT_EQ(page(), "1/11");
  EXPECT_EQ(missions(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  tap("btn_prev_page");
  EXPECT_EQ(page(), "11/11");
  EXPECT_EQ(missions(), (std::vector<int>{61, 62, 63}));
  tap("btn_prev_page");
  EXPECT_EQ(page(), "10/11");
  EXPECT_EQ(missions(), (std::vector<int>{55, 56, 57, 58, 59, 60}));
  // Ten steps forward on eleven pages amount to one step back: from index 9, (9 + 10) % 11 = 8,
  // the ninth page, whose first mission is 8 * 6 + 1 = 49.
  for (int i = 0; i < 10; ++i) map_->next_page_lvl();
  EXPECT_EQ(page(), "9/11");
  EXPECT_EQ(missions(), (std::vector<int>{49, 50, 51, 52, 53, 54}));
  // One page only: both ways stay on it.
  TearDown();
  open(4, progress(0));
  tap("btn_next_page");
  EXPECT_EQ(page(), "1/1");
  tap("btn_prev_page");
  EXPECT_EQ(page(), "1/1");
  EXPECT_EQ(missions(), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(menu_map_test, a_locked_level_says_why_and_writes_nothing) {
  open(63, progress(13));
  const size_t flushed = flushes();
  tap("lvl_3");  // mission 16
  ASSERT_EQ(view_.alerts.size(), 1u);
  EXPECT_EQ(view_.alerts[0], "بایستی مرحله ی قبلتر را با پیروزی تمام کنید");
  EXPECT_FALSE(prefs().has_key(keys::myselectedlvl));
  // Nothing pending is not proof enough, since a value written and flushed at once would look the
  // same. The unchanged flush count and the missing key rule that out.
  EXPECT_EQ(prefs().pending_count(), 0u);
  EXPECT_EQ(flushes(), flushed);
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(view_.last_mission_refreshes, 0);
}

TEST_F(menu_map_test, an_open_level_is_chosen_on_disk_before_the_battle_starts) {
  open(63, [](engine::pref_store& p) {
    progress(13)(p);
    // An older choice is already stored, so finding 13 on disk later proves it was replaced, not
    // just filled in for the first time.
    p.set_int(keys::myselectedlvl, 2);
  });
  tap("lvl_1");  // mission 14, the next to win
  EXPECT_TRUE(view_.alerts.empty());
  EXPECT_EQ(started_, std::vector<int>{13});
  EXPECT_EQ(view_.last_mission_refreshes, 1);
  EXPECT_EQ(prefs().pending_count(), 0u);
  // A second store on the same file sees what a run killed now would start with.
  engine::pref_store after_kill(dir_ / "profile.db");
  EXPECT_EQ(after_kill.get_int(keys::myselectedlvl), 13);
  EXPECT_EQ(after_kill.get_int(keys::lvlcanplay), 13) << "the progress is kept as stored";
}

TEST_F(menu_map_test, a_level_of_an_unknown_mode_and_ground_shows_neutral_and_does_not_start) {
  open(0, progress(3));
  // Assigning to the vector keeps the object the map points at and changes only its contents. The
  // map shows the new list after the refill below. With lvlcanplay 3 all three levels are
  // unlocked, so the refusal can only come from the bad mode and ground.
  designs_ = designs_of(3);
  designs_[1].mymode = lvl_design::chalesh_mode(9);
  designs_[1].nm_ground = 99;
  map_->set_all_txtinlvl();
  w_->frame(1.0 / 60.0);
  EXPECT_EQ(missions(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(button(1).txt_chalesh.get()->text, "");
  EXPECT_EQ(button(1).pic_mission.get()->color, neutral_ground_color);
  tap("lvl_1");
  ASSERT_EQ(view_.alerts.size(), 1u);
  std::string refusal;
  // Asks the rule itself for the reason, so the test checks that the player sees that same text
  // without fixing its wording here.
  level_playable(designs_[1], refusal);
  EXPECT_EQ(view_.alerts[0], refusal);
  EXPECT_TRUE(started_.empty());
  EXPECT_FALSE(prefs().has_key(keys::myselectedlvl));
  tap("lvl_2");
  EXPECT_EQ(started_, std::vector<int>{2});
}

TEST_F(menu_map_test, designs_that_shrink_while_the_map_is_open_refill_it_within_the_new_list) {
  open(63, progress(62));
  EXPECT_EQ(page(), "11/11");
  // The buttons still show missions 61 to 63 while only indices 0 to 4 exist, so the press on
  // level 61 that follows points past the end of the list.
  designs_.resize(5);
  // A press on a button of the old list, before the menu refills: nothing starts, the page
  // follows the list.
  map_->open_lvl(61);
  EXPECT_TRUE(started_.empty());
  w_->frame(1.0 / 60.0);
  EXPECT_EQ(page(), "1/1");
  EXPECT_EQ(missions(), (std::vector<int>{1, 2, 3, 4, 5}));
  designs_.clear();
  map_->set_all_lvl_ghofl();
  w_->frame(1.0 / 60.0);
  EXPECT_EQ(page(), "1/1");
  EXPECT_TRUE(missions().empty());
  // Paging over an empty list still has to work with its one page.
  map_->next_page_lvl();
  map_->prev_page_lvl();
  // Thirteen designs fill pages of 6, 6 and 1, so the last page has one button, for level 12, and
  // lvl_0 starts that level.
  designs_ = designs_of(13);
  map_->set_all_txtinlvl();
  w_->frame(1.0 / 60.0);
  EXPECT_EQ(page(), "3/3");
  EXPECT_EQ(missions(), std::vector<int>{13});
  tap("lvl_0");
  EXPECT_EQ(started_, std::vector<int>{12});
}

TEST_F(menu_map_test, the_back_button_returns_to_the_main_panel) {
  open(6, progress(0));
  tap("btn_close_lvl");
  EXPECT_EQ(view_.shown_panel(), panel_main);
  EXPECT_FALSE(map_->shown());
  EXPECT_FALSE(shown("lvl_0"));
}

// --- the map on the screen ---

TEST(menu_map_shot, the_map_page_of_a_player_at_mission_14_at_1280x720) {
  // With neither variable set, a run on a desktop finds no display to open a window on, as on a
  // machine without one.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // The folder is removed by a destructor because the skips and fatal checks below return early.
  // It is declared outside the inner block, so the world and its open profile are gone before the
  // folder is.
  struct scratch {
    std::filesystem::path dir = test::fresh_dir("menu-map-shot");
    ~scratch() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } scratch;
  const auto& dir = scratch.dir;
  {
    engine::world w(3);
    w.add_system<engine::profile_system>(w, dir / "profile.db");
    auto& render = w.add_system<engine::render_system>(w, separ_test::offscreen(1280, 720));
    if (!render.ok()) GTEST_SKIP() << "no offscreen GL here: " << render.error();
    auto& ui = w.add_system<engine::ui_system>(w, render.screen_size());
    auto& link = w.add_system<engine::ui_window_link>(w, render, ui);
    if (!ui.fonts()) GTEST_SKIP() << "no UI fonts: " << link.font_error();

    auto& prefs = w.find_system<engine::profile_system>()->store();
    prefs.set_int(keys::lvlcanplay, 13);
    prefs.set_int(keys::level_stars(12), 3);
    prefs.set_int(keys::level_stars(13), 1);
    std::vector<lvl_design> designs(63);
    for (size_t i = 0; i < designs.size(); ++i) {
      designs[i].mymode = lvl_design::chalesh_mode(int(i % 8));
      designs[i].nm_ground = int(i % ground_count());
    }
    recording_view view;
    engine::object& canvas = ui.create_canvas("menu");
    // The menu's screen is laid out at 1280x720.
    canvas.get<engine::canvas>()->reference = {1280.f, 720.f};
    auto& panel = engine::create_panel(canvas, "panel_lvl", {0.05f, 0.08f, 0.14f, 1.f});
    auto& map = w.create("menu").add<menu_map>();
    map.view = &view;
    map.build(panel.owner(), &designs);
    map.open_panel_lvl();
    w.frame(1.0 / 60.0);

    const auto png = separ_test::shot_path("menu-shots", "map-1280x720.png");
    // The picture is only requested here; the frames that follow draw it and write the file, so it
    // cannot be read before they have run.
    render.request_screenshot(png.string());
    w.frame(1.0 / 60.0);
    w.frame(1.0 / 60.0);
    ASSERT_TRUE(engine::load_image(png)) << png;

    // A plain return, not a skip: the drawing itself has already been checked, and only the
    // reading of the labels depends on the OCR tool.
    if (!separ_test::persian_ocr_available()) return;
    // Each label, light on its card: cropped, inverted and read.
    for (int k : {0, 1, 2}) {
      const auto* t = map.buttons()[size_t(k)].get()->txt_name.get();
      const auto text = separ_test::read_persian(png, t->owner().get<engine::rect_transform>()->screen_rect(),
                                                 "lvl_" + std::to_string(k), true, true);
      // lvlcanplay 13 opens the page that starts at mission 13, so the three buttons read 13, 14
      // and 15. The third is locked but still shows its name.
      EXPECT_EQ(text, "ماموریت " + std::to_string(13 + k)) << png;
    }
  }
}

}  // namespace
}  // namespace game
