// What the HUD shows of the match as it runs: the counters' values, the border bar, the rampage
// banner, the score labels on the field, and the launchers' cancel zone, which must lie where
// nothing can be aimed at.
#include <optional>
#include <regex>

#include "engine/physics/camera_ray.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/ui_dump.hpp"
#include "game/battle/ambience/drag_cam.hpp"
#include "game/battle/hud/hud_tunables.hpp"
#include "game/battle/hud/hud_view.hpp"
#include "game/battle/level/health_bar_mngr.hpp"
#include "hud_fixture.hpp"

using namespace game;
using namespace game::test;

namespace {

// The element of that name in the UI dump (depth first), as the dump shows it.
std::optional<nlohmann::json> dumped(const nlohmann::json& tree, const std::string& name) {
  // An element is compared before its children, and its whole subtree is searched before the next
  // sibling, so the first match in that order wins when a name occurs twice.
  for (const auto& e : tree) {
    if (e.value("name", "") == name) return e;
    if (e.contains("children"))
      if (auto found = dumped(e["children"], name)) return found;
  }
  // Having no match is an ordinary result here; dumped_text turns it into a readable message.
  return std::nullopt;
}

// The tests compare these with exact equality, so yellow is written as fractions of 255 (about
// 0.922 and 0.016) and not as rounded decimals.
const glm::vec4 white{1, 1, 1, 1}, red{1, 0, 0, 1}, yellow{1, 235.f / 255.f, 4.f / 255.f, 1};

}  // namespace

// Adds ways to read what the HUD shows: texts through the UI dump, the border bar's colour from
// its image, and a unit placed so that it soon crosses the border.
class hud_looks_test : public hud_test {
protected:
  // A missing element or text gives a message with the name in it, so the failed comparison says
  // which element was at fault instead of throwing.
  std::string dumped_text(const std::string& name) {
    auto e = dumped(engine::dump_ui_json(ui()), name);
    return e && e->contains("text") ? (*e)["text"].get<std::string>() : "<no text in " + name + ">";
  }
  // The element is not checked for null, so call this only in a battle that has the border bar.
  glm::vec4 bar_colour() { return ui().find_element("marzbar")->get<engine::ui_image>()->color; }
  // A unit just before the border on lane `lane`, walking through it.
  ai_movement& runner(size_t lane) {
    // Only x is taken from the lane's spawn point. Starting at z -20 leaves a short walk, which
    // keeps the waiting loops in the tests small.
    const glm::vec3 p = ai().jaspawnner[lane]->position();
    return place("truck", {p.x, 0, -20}, lane);
  }
};

TEST_F(hud_looks_test, each_counter_value_holds_exactly_the_text_it_is_given_beside_its_word) {
  open(0, design(0, {}, {}, {}, 180));
  start_match();
  // The amount goes into the profile first, and updatetxt then brings it to the counter, which
  // must read exactly 150 with no word or sign added.
  safe_calculator::SetSecureInt(prefs(), keys::tmpmoney, 150);
  game().scormngr.updatetxt(prefs());
  // Read before the unit crosses, because the crossing uses one up: the counter is expected to
  // show this number less one.
  const int allowed = border().enemycount;
  runner(0);
  // At most 300 frames, or 5 s of game time, so a unit that never crosses fails the check below
  // instead of hanging the test.
  for (int i = 0; i < 300 && events("cross").empty(); ++i) w().frame(1.0 / 60.0);
  ASSERT_EQ(events("cross").size(), 1u);
  // The clock must have moved, or the text could still be the starting 03:00. The pattern below
  // accepts 01:00 to 02:59.
  ASSERT_LT(timer().time, 179) << "a few seconds into a three-minute match";
  EXPECT_TRUE(std::regex_match(timer().txt_time, std::regex("0[12]:[0-5][0-9]"))) << timer().txt_time;
  struct row {
    const char* element;
    std::string text;
  };
  for (const row& r : {row{"txt_time", timer().txt_time},
                       {"txt_money", "150"},
                       {"txt_marz", std::to_string(allowed - 1)},
                       {"txt_time_label", "زمان"},
                       {"txt_money_label", "پول"},
                       {"txt_marz_label", "عبور مجاز"}})
    EXPECT_EQ(dumped_text(r.element), r.text) << r.element;
}

TEST_F(hud_looks_test, the_timer_value_is_mm_ss_from_the_frame_the_match_starts) {
  open(0, design(0, {}, {}, {}, 180));
  // The choice panel is still open, so this text cannot come from a running timer.
  EXPECT_EQ(dumped_text("txt_time"), "03:00") << "before the start: the level's whole time";
  tap("btn_close_choose_missile");
  // The tap's release frame closes the hint and starts the timer: its first step runs at once.
  ui().feed_pointer(0, engine::pointer_kind::down, ui().find_element("btn_close_hint")->get<engine::rect_transform>()->screen_rect().center());
  // One frame for the press and one for the release, with none after, so the text is read in the
  // very frame that starts the match.
  w().frame(1.0 / 60.0);
  ui().feed_pointer(0, engine::pointer_kind::up, ui().pointer_position(0));
  w().frame(1.0 / 60.0);
  // 180 s reads 02:59 at once, because the first step runs in the starting frame and not a second
  // later.
  EXPECT_EQ(dumped_text("txt_time"), "02:59");
  EXPECT_EQ(timer().txt_time, "02:59");
}

TEST_F(hud_looks_test, the_border_bar_is_yellow_while_a_counted_unit_is_inside_red_at_its_crossing_then_white) {
  open(0, design(0, {}, {}, {}, 600));
  start_match();
  EXPECT_TRUE(shown("marzbar"));
  EXPECT_EQ(bar_colour(), white);
  runner(0);
  bool yellow_seen = false;
  // The colour is sampled after every frame and yellow_seen keeps a hit, since the bar may have
  // left yellow again by the time the crossing is recorded.
  for (int i = 0; i < 300 && events("cross").empty(); ++i) {
    w().frame(1.0 / 60.0);
    yellow_seen = yellow_seen || bar_colour() == yellow;
  }
  EXPECT_TRUE(yellow_seen);
  // The crossing ended the loop; the bar is given one more frame to show it.
  w().frame(1.0 / 60.0);
  EXPECT_EQ(bar_colour(), red);
  // With the frame above, about 2.92 s have passed since the crossing, still under 3 s. The 0.2 s
  // that follow take it to about 3.12 s, past the end.
  run(2.9);
  EXPECT_EQ(bar_colour(), red) << "for 3 s";
  run(0.2);
  EXPECT_EQ(bar_colour(), white);
  // The bar always shows what the border says.
  for (const glm::vec4 c : {red, yellow, white}) {
    // The colour is set on the border itself, without any unit, to show that the bar follows that
    // value and keeps no colour rule of its own.
    border().marzbar = c;
    w().frame(1.0 / 60.0);
    EXPECT_EQ(bar_colour(), c);
  }
}

TEST_F(hud_looks_test, a_level_without_a_border_shows_no_border_bar) {
  for (int mode : {1, 2, 6}) {
    // Each pass builds a new battle, so a bar left over from the mode before cannot affect the
    // result.
    open(0, one_level(mode));
    start_match();
    EXPECT_FALSE(shown("marzbar")) << mode;
  }
}

TEST_F(hud_looks_test, the_border_counter_shows_only_where_units_cross) {
  struct row {
    int mode;
    bool counted;
  };
  // The value, its word and the bar must agree in each mode: a word left without its number would
  // fail here. The trace names the mode in a failure.
  for (const row r : {row{0, true}, {1, false}, {2, false}, {4, true}, {5, true}, {6, false}}) {
    SCOPED_TRACE(r.mode);
    open(0, one_level(r.mode));
    start_match();
    w().frame(1.0 / 60.0);
    EXPECT_EQ(shown("txt_marz"), r.counted);
    EXPECT_EQ(shown("txt_marz_label"), r.counted);
    EXPECT_EQ(shown("marzbar"), r.counted);
  }
}

TEST_F(hud_looks_test, the_settings_hide_the_pause_panel_until_they_close) {
  // Must be set before open(), which hands scene_ to the scene builder; later changes would not
  // reach the built battle.
  scene_.settings = true;
  open(0);
  // A fatal failure inside open() only returns from open(), so the test has to stop itself before
  // it uses a battle that was not built.
  ASSERT_FALSE(HasFatalFailure());
  start_match();
  tap("btn_pause");
  ASSERT_TRUE(shown("panel_pause"));
  tap("btn_pause_setting");
  w().frame(1.0 / 60.0);
  EXPECT_TRUE(shown("panel_setting"));
  EXPECT_FALSE(shown("panel_pause")) << "nothing of the pause panel shows through";
  tap("btn_close_setting");
  w().frame(1.0 / 60.0);
  EXPECT_FALSE(shown("panel_setting"));
  EXPECT_TRUE(shown("panel_pause")) << "back where the player left it, still paused";
  // Closing the settings must not resume the match: time stays at scale 0 until the resume button
  // sets it back to 1.
  EXPECT_EQ(w().clock().time_scale(), 0.0);
  tap("btn_resume");
  EXPECT_FALSE(shown("panel_pause"));
  EXPECT_EQ(w().clock().time_scale(), 1.0);
}

TEST_F(hud_looks_test, a_card_without_stock_looks_empty_and_a_torpedo_on_land_says_it_is_for_the_sea) {
  struct row {
    int mode;
    bool sea;
  };
  for (const row r : {row{0, false}, {5, true}}) {
    SCOPED_TRACE(r.mode);
    // With allslot set no card is locked, so a dark card can only be put down to its stock and not
    // to a lock.
    open(0, one_level(r.mode), [](engine::pref_store& p) { p.set_int(keys::allslot, 1); });
    ASSERT_FALSE(HasFatalFailure());
    const auto& kinds = game().all_items.missiles;
    bool saw_empty = false, saw_stocked = false, saw_torpedo = false;
    for (const auto& k : kinds) {
      engine::object* card = ui().find_element("card_" + k.uniq_key);
      ASSERT_TRUE(card) << k.uniq_key;
      const int stock = prefs().get_int(keys::missile_stock(k.uniq_key));
      const auto* count = card->find_child("txt_count")->get<engine::ui_text>();
      EXPECT_EQ(count->text, std::to_string(stock)) << k.uniq_key;
      const glm::vec4 bg = card->find_child("bg")->get<engine::ui_image>()->color;
      // The sum of the three colour channels, from 0 to 3. A grey of 0.08 gives 0.24 and counts as
      // dimmed; a grey of 0.2 gives 0.6 and counts as lit. Between 0.3 and 0.5 neither check
      // passes, so the two looks must be clearly apart.
      const float bright = bg.x + bg.y + bg.z;
      if (stock <= 0) {
        saw_empty = true;
        EXPECT_LT(bright, 0.3f) << k.uniq_key << ": dimmed";
        EXPECT_GE(count->font_size, 30.f) << k.uniq_key << ": its 0 plain to read";
      } else {
        saw_stocked = true;
        EXPECT_GT(bright, 0.5f) << k.uniq_key;
      }
      engine::object* note = card->find_child("txt_sea_only_bg");
      // A card may have no note at all, so each lookup is tested before the next one uses it. A
      // missing note counts as not saying it.
      const bool says_sea = note && note->find_child("txt_sea_only") &&
                            note->find_child("txt_sea_only")->get<engine::ui_text>()->text == hud_tune::txt_sea_only;
      // Checked both ways: a torpedo on land must carry the note, while other kinds, and torpedoes
      // in the sea mode, must not.
      EXPECT_EQ(says_sea, k.is_ajdar && !r.sea) << k.uniq_key;
      saw_torpedo |= k.is_ajdar;
    }
    // Without a torpedo in the catalogue the note check would pass with nothing to find. The line
    // below guards the two stock branches in the same way.
    EXPECT_TRUE(saw_torpedo) << "the catalogue has a torpedo";
    if (r.mode == 0) EXPECT_TRUE(saw_empty && saw_stocked) << "a first run has kinds with and without stock";
  }
}

TEST_F(hud_looks_test, the_hint_win_and_lose_panels_leave_no_large_empty_area) {
  open(0);
  ASSERT_FALSE(HasFatalFailure());
  if (shown("panel_new_enemy")) tap("btn_close_new_enemy");
  tap("btn_close_choose_missile");
  ASSERT_TRUE(shown("panel_hint"));
  // The end panels are switched on by hand, so no match has to be won or lost. The new-item block
  // is shown too, because it is the last content measured in the win panel.
  game().view.panel_win_loose.get()->set_active(true);
  game().view.panel_win.get()->set_active(true);
  game().view.panel_loose.get()->set_active(true);
  game().view.obj_new_item.get()->set_active(true);
  // The rectangles are read without running a frame, so the layout has to be worked out here for
  // the panels just switched on.
  ui().layout();
  auto rect = [&](const char* name) { return ui().find_element(name)->get<engine::rect_transform>()->screen_rect(); };
  // Pixels for one unit of a 1080-high screen, so the limits scale with the window: at 720 high,
  // 60 units are 40 pixels.
  const float unit = float(ui().screen_size().y) / 1080.f;
  struct row {
    const char* panel;  // for the trace
    const char* last_content;
    const char* button;
  };
  for (const row r : {row{"panel_hint", "hint_0", "btn_close_hint"},
                      {"panel_win", "content_new_item", "btn_next"},
                      {"panel_loose", "txt_loose_money", "btn_restart_lose"}}) {
    SCOPED_TRACE(r.panel);
    const engine::ui_rect content = rect(r.last_content), button = rect(r.button);
    // The box the buttons stand in (a dimmed panel's name is its backdrop's).
    const engine::ui_rect box = ui().find_element(r.button)->parent()->get<engine::rect_transform>()->screen_rect();
    // Screen y grows downwards, so max.y is a lower edge and the button's min.y is its top.
    EXPECT_GE(button.min.y, content.max.y) << "nothing overlaps";
    EXPECT_LT(button.min.y - content.max.y, 60.f * unit) << "the button follows the content";
    EXPECT_LT(box.max.y - button.max.y, 60.f * unit) << "the panel ends under its buttons";
    // Measured from the top of the box: in a box 600 pixels high, the content has to end less than
    // 540 pixels down.
    EXPECT_LT(content.max.y - box.min.y, 0.9f * box.height()) << "the content does not fill it to the bottom";
  }
}

TEST_F(hud_looks_test, the_star_picture_is_a_five_pointed_star_point_up) {
  constexpr int n = 128;
  const engine::image star = hud::star_image(n);
  ASSERT_EQ(star.width, n);
  ASSERT_EQ(star.height, n);
  // Four bytes a pixel, with alpha as the fourth, which is the one read below.
  ASSERT_EQ(star.pixels.size(), size_t(n * n * 4));
  // Takes fractions of the side, with y downwards from the top, and cuts them to whole pixels:
  // 0.88 of 128 is 112.64, so column 112. A fraction of 1 would fall outside the picture.
  auto alpha = [&](float fx, float fy) { return int(star.at(int(fx * n), int(fy * n))[3]); };
  struct row {
    const char* where;
    float x, y;
    bool filled;
  };
  // The filled points lie a little inside the tips, where soft edges do not matter. The empty ones
  // lie in the gaps between points, so a disc or a filled pentagon would not pass.
  for (const row r : {row{"centre", 0.5f, 0.55f, true},
                      {"top point", 0.5f, 0.15f, true},
                      {"left point", 0.12f, 0.4f, true},
                      {"right point", 0.88f, 0.4f, true},
                      {"lower left point", 0.26f, 0.85f, true},
                      {"lower right point", 0.74f, 0.85f, true},
                      {"between the top and a side point", 0.2f, 0.15f, false},
                      {"between the lower points", 0.5f, 0.92f, false},
                      {"a corner", 0.02f, 0.02f, false}})
    EXPECT_EQ(alpha(r.x, r.y) > 128, r.filled) << r.where;
  double cover = 0;
  // Alpha is summed as a share of a pixel, so a half-transparent edge pixel counts as about half.
  for (int i = 0; i < n * n; ++i) cover += star.pixels[size_t(i) * 4 + 3] / 255.0;
  // The points above would also accept a star that is somewhat too fat or too thin; the cover must
  // lie between 0.23 and 0.29.
  EXPECT_NEAR(cover / (n * n), 0.26, 0.03) << "a regular star's share of its square";
}

TEST_F(hud_looks_test, the_rampage_banner_shows_its_line_for_three_seconds) {
  // A third of 9 s: the rampage starts once fewer than 3 s are left.
  open(0, design(0, {"truck"}, {}, {}, 9));
  start_match();
  EXPECT_FALSE(shown("rampage_banner"));
  // Up to 600 frames, or 10 s, which is longer than the whole 9 s match. The rampage is due a
  // little after 6 s.
  for (int i = 0; i < 600 && !timer().rampage_activated; ++i) w().frame(1.0 / 60.0);
  ASSERT_TRUE(timer().rampage_activated);
  w().frame(1.0 / 60.0);
  EXPECT_TRUE(shown("rampage_banner"));
  EXPECT_EQ(dumped_text("txt_rampage"), hud_tune::txt_rampage);
  // Together with the frame above this is just under 3 s of banner; the next 0.2 s go past it.
  run(2.9);
  EXPECT_TRUE(shown("rampage_banner"));
  run(0.2);
  EXPECT_FALSE(shown("rampage_banner"));
}

TEST_F(hud_looks_test, score_labels_are_drawn_where_the_unit_died_upright_on_the_screen) {
  open(0, design(0, {}, {}, {}, 600));
  start_match();
  // The two units stand far apart, so a label drawn at the wrong unit's place would miss the
  // distance check at the end.
  ai_movement& a = place("truck", {-8, 0, 20});
  ai_movement& b = place("truck", {20, 0, 0});
  run(1.0);
  a.take_damage(500, "fajr");
  // The second kill follows closely on the first, and its label is expected to read 40 in red
  // where the first reads 20 in white.
  run(0.4);
  // Noted before the damage, so the distance check does not need the unit to outlive its death.
  const glm::vec3 where_b = b.owner().position();
  b.take_damage(500, "fajr");
  w().frame(1.0 / 60.0);
  auto labels = w().find_with_tag("score_label");
  ASSERT_EQ(labels.size(), 2u);
  struct row {
    const char* text;
    glm::vec4 colour;
  };
  // The rows follow the order of the kills and are matched to the labels by index.
  const row rows[] = {{"20", white}, {"40", red}};
  auto* cam = game().mycam.get()->get<engine::camera>();
  const glm::ivec2 size = ui().screen_size();
  const engine::viewport vp{0, 0, float(size.x), float(size.y)};
  // The list is built for the camera's own position, the same camera that the projections below
  // use.
  const auto& drawn = ui().build_world_list(cam->owner().position());
  for (size_t i = 0; i < 2; ++i) {
    score_show* s = labels[i]->get<score_show>();
    engine::ui_text* t = s->label();
    ASSERT_TRUE(t) << rows[i].text;
    EXPECT_EQ(t->text, rows[i].text);
    EXPECT_EQ(t->color, rows[i].colour) << rows[i].text;
    engine::object* canvas = t->owner().parent();
    bool listed = false;
    for (const auto& c : drawn)
      if (c.canvas == canvas) {
        listed = true;
        // Its up, as drawn, is the screen's up: the digits neither lean nor read mirrored.
        const auto at = engine::world_to_screen(cam->params(size), c.plane.centre(), vp);
        // Points 20 units along the label's own up and right axes are projected beside its centre.
        // Up must land at the same x, within a quarter pixel, and at a smaller y; right must land
        // at a larger x. A leaning label fails the first, an upside-down one the second and a
        // mirrored one the third.
        const auto above = engine::world_to_screen(cam->params(size), c.plane.centre() + c.plane.up_axis() * 20.f, vp);
        const auto right = engine::world_to_screen(cam->params(size), c.plane.centre() + c.plane.right_axis() * 20.f, vp);
        ASSERT_TRUE(at && above && right);
        EXPECT_NEAR(above->x, at->x, 0.25f) << rows[i].text;
        EXPECT_LT(above->y, at->y);
        EXPECT_GT(right->x, at->x);
      }
    EXPECT_TRUE(listed) << rows[i].text << ": on a world canvas the 3D pass draws";
  }
  // Only x and z are compared, so the label's height above the ground plays no part.
  EXPECT_LT(glm::distance(glm::vec2(labels[1]->position().x, labels[1]->position().z), glm::vec2(where_b.x, where_b.z)),
            1.f);
  const float first = labels[1]->get<score_show>()->label()->font_size;
  run(1.0);
  EXPECT_GT(labels[1]->get<score_show>()->label()->font_size, first) << "grows as it goes";
}

// The cancel zone over the sky: at several window sizes and at the rest and the extremes of the
// idle camera's sway, no spawn point, nor the top of any standing unit there, is under it, no ray
// through it meets the ground, the water or a unit, and it overlaps none of the counters. Flying
// kinds at the far row are clear of it with the camera at rest.
TEST_F(hud_looks_test, the_cancel_zone_lies_where_nothing_can_stand_or_be_aimed_at) {
  // The scene needs its ambience for the camera rig and the drag_cam whose sway is tested; it has
  // to be chosen before open().
  scene_.ambience = true;
  open(0);
  start_match();
  // The top of each kind's health bar above its ground point, standing and flying apart.
  float standing = 0.f, flying = 0.f;
  // Points into the land and navy spawn lists, so those lists must not change while the pointers
  // are in use.
  std::vector<const enemy_template*> kinds;
  for (const auto& t : ai().model_vehicle_spawn) kinds.push_back(&t);
  for (const auto& t : ai().model_navy_spawn) kinds.push_back(&t);
  for (const enemy_template* t : kinds) {
    ai_movement* u = ai().place_unit(*t, {0, 0, 0}, glm::quat(1, 0, 0, 0), ai().targettomove[0], false);
    // The unit stands at height 0, so the bar's y is its height above the ground; 0.5 is added to
    // reach above the bar's own position.
    const float top = u->my_healthbar->base_healthbar->position().y + 0.5f;
    // A model raised more than 1 above its unit counts as flying. The reference picks which of the
    // two maxima this unit can raise.
    float& tallest = u->model_base->local_position.y > 1.f ? flying : standing;
    tallest = std::max(tallest, top);
    w().destroy(u->owner());
  }
  // Heights left at 0 would reduce the checks below to the ground points alone, so both maxima
  // must have been measured.
  ASSERT_GT(standing, 5.f);
  ASSERT_GT(flying, standing);
  engine::object* zone = game().bar.get()->img_cancel_shoot.get();
  ASSERT_TRUE(zone);
  zone->set_active(true);
  engine::object* rig = w().find("cam_rig");
  ASSERT_TRUE(rig && rig->get<drag_cam>());
  const float sway = rig->get<drag_cam>()->idleMaxAngle;
  // The sway limit is read first, then the component is switched off, so that the rotations set in
  // the loop are the ones the camera has.
  rig->get<drag_cam>()->set_enabled(false);
  auto* cam = game().mycam.get()->get<engine::camera>();
  auto* physics = w().find_system<engine::physics_system>();
  const engine::layer_mask aimable = physics->mask({"ground", "water", "Default"});
  // Two wide windows of the same shape and a 4:3 one, where the view is narrower for its height
  // and the zone may fall on another part of the scene.
  for (const glm::ivec2 size : {glm::ivec2{1280, 720}, glm::ivec2{1920, 1080}, glm::ivec2{1024, 768}}) {
    // A new size moves the zone and the counters, so the layout must run before any rectangle is
    // read.
    ui().set_screen_size(size);
    ui().layout();
    const engine::ui_rect r = zone->get<engine::rect_transform>()->screen_rect();
    const std::string at = std::to_string(size.x) + "x" + std::to_string(size.y);
    // Both limits go by the window's height: at 720 high the zone must be wider than 144 pixels
    // and taller than 36.
    EXPECT_GT(r.width(), size.y * 0.2f) << at << ": a zone the finger can find";
    EXPECT_GT(r.height(), size.y * 0.05f) << at;
    for (const char* counter : {"txt_time_bg", "txt_marz_bg", "marzbar_bg", "txt_money_bg", "txt_level_bg", "btn_pause"}) {
      const engine::ui_rect c = ui().find_element(counter)->get<engine::rect_transform>()->screen_rect();
      // Two rectangles are apart when one ends before the other begins on either axis. Touching
      // edges count as apart.
      const bool apart = c.max.x <= r.min.x || r.max.x <= c.min.x || c.max.y <= r.min.y || r.max.y <= c.min.y;
      EXPECT_TRUE(apart) << at << ": " << counter;
    }
    const engine::viewport vp{0, 0, float(size.x), float(size.y)};
    for (float pitch : {-sway, 0.f, sway})
      for (float yaw : {-sway, 0.f, sway}) {
        rig->local_rotation = drag_cam::euler(pitch, yaw);
        const engine::camera_params view = cam->params(size);
        const std::string pose = at + " pitch " + std::to_string(pitch) + " yaw " + std::to_string(yaw);
        std::vector<float> heights{0.f, standing};
        // Flying heights are tried only in the middle one of the nine poses.
        if (pitch == 0.f && yaw == 0.f) heights.push_back(flying);
        for (const auto& spawn : ai().jaspawnner)
          for (float height : heights) {
            auto s = engine::world_to_screen(view, spawn->position() + glm::vec3(0, height, 0), vp);
            ASSERT_TRUE(s) << pose;
            // A point on the zone's edge counts as inside, so a spawn point that just touches it
            // fails too.
            const bool inside = s->x >= r.min.x && s->x <= r.max.x && s->y >= r.min.y && s->y <= r.max.y;
            EXPECT_FALSE(inside) << pose << ": " << height << " above a spawn point at " << s->x << "," << s->y;
          }
        for (float fx : {0.f, 0.25f, 0.5f, 0.75f, 1.f})
          for (float fy : {0.f, 0.5f, 1.f}) {
            // The fractions run from corner to corner, edges included, giving 15 points a pose.
            // For a zone from x 400 to 800, 0.25 gives 500.
            const glm::vec2 p = glm::mix(r.min, r.max, glm::vec2(fx, fy));
            auto ray = engine::screen_ray(view, p.x, p.y, vp);
            ASSERT_TRUE(ray);
            // Any hit on the masked layers, at whatever distance, means that a release there could
            // have been an aim.
            EXPECT_FALSE(physics->raycast(*ray, aimable)) << pose << ": aimable at " << p.x << "," << p.y;
          }
      }
  }
}

TEST_F(hud_looks_test, a_release_over_the_cancel_zone_cancels_an_aim_already_set) {
  open(0, design(0, {}, {}, {}, 600), [](engine::pref_store& p) { p.set_int(keys::allslot, 1); });
  start_match();
  mooshaki_spawner& l = *game().bar.get()->list_missile_selected.front().get();
  // Stock and fuel are noted before the drag, so a cancelled shot can be shown to have cost
  // neither.
  const int stock = prefs().get_int(l.key_count);
  const float fuel = game().naftcount();
  ai_movement& u = place("truck", {0, 0, 10});
  auto* cam = game().mycam.get()->get<engine::camera>();
  const glm::ivec2 size = ui().screen_size();
  auto on_unit = engine::world_to_screen(cam->params(size), u.owner().position(),
                                         engine::viewport{0, 0, float(size.x), float(size.y)});
  ASSERT_TRUE(on_unit);
  w().frame(1.0 / 60.0);
  // The drag is fed by hand, with a frame after each step: press on the launcher, move to the
  // unit, move to the zone, release there.
  ui().feed_pointer(0, engine::pointer_kind::down, l.owner().get<engine::rect_transform>()->screen_rect().center());
  w().frame(1.0 / 60.0);
  ui().feed_pointer(0, engine::pointer_kind::move, glm::vec2(on_unit->x, on_unit->y));
  w().frame(1.0 / 60.0);
  // The aim must really be set first. Otherwise the release would only show that a drag with no
  // target fires nothing.
  ASSERT_TRUE(l.canset) << "aimed at the unit";
  const glm::vec2 cancel = game().bar.get()->img_cancel_shoot.get()->get<engine::rect_transform>()->screen_rect().center();
  ui().feed_pointer(0, engine::pointer_kind::move, cancel);
  w().frame(1.0 / 60.0);
  ui().feed_pointer(0, engine::pointer_kind::up, cancel);
  w().frame(1.0 / 60.0);
  // Exactly one refusal, carrying the cancel message, and no launch: the release must not be
  // handled as both.
  ASSERT_EQ(events("refusal").size(), 1u);
  EXPECT_EQ(events("refusal")[0]["text"], "لغو شد");
  EXPECT_TRUE(events("launch").empty());
  EXPECT_EQ(prefs().get_int(l.key_count), stock);
  // Not an equality, because the match is running and fuel goes on charging during the drag; it
  // only must not have dropped.
  EXPECT_GE(game().naftcount(), fuel);
}
