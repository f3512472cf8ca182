// The look-around rig, the weather switch, the flicker and the frame-rate readout in a battle
// built as the program builds it.
#include "../battle_fixture.hpp"

#include <cmath>
#include <set>

#include "engine/ui/ui_system.hpp"
#include "game/battle/ambience/ambience.hpp"
#include "game/battle/ambience/drag_cam.hpp"

using namespace game;
using namespace game::test;

namespace {

// Adds a UI system and the ambience to the base fixture's world. A test may call open() more than
// once, since make_world tears down the previous world first.
class ambience_test : public battle_test {
protected:
  // The battle of a one-level design on `ground`, with the ambience, one frame run.
  void open(int ground = 0, const std::function<void(engine::pref_store&)>& before = {}) {
    // A failed ASSERT inside make_world only leaves that function, so the failure has to be
    // checked here before the world is used.
    make_world(0);
    if (testing::Test::HasFatalFailure()) return;
    // Written after make_world, which seeds the profile, and before the scene is built, which
    // reads it.
    prefs().set_string(keys::alldata_lvl,
                       R"([{"name":"t","mymode":0,"spawn_in_sec":4,"game_time":60,"list_normal_ai":["jeep"],)"
                       R"("nm_ground":)" + std::to_string(ground) + R"(,"nm_track_snd":1}])");
    // Runs last before the scene is built, so a test's own values win over those above.
    if (before) before(prefs());
    ui_ = &w().add_system<engine::ui_system>(w(), glm::ivec2{1920, 1080});
    make_battle_scene(w(), {.ambience = true});
    w().frame(1.0 / 60.0);
    // The component's own figures, not the battle's gentler ones: the cases are stated in them.
    const drag_cam defaults;
    rig().rotationSpeed = defaults.rotationSpeed;
    rig().maxAngleX = defaults.maxAngleX;
    rig().maxAngleY = defaults.maxAngleY;
  }
  drag_cam& rig() { return part<drag_cam>("cam_rig"); }
  engine::object& camera() { return *w().find("battle_camera"); }
  // Presses at `at` and moves just past the drag threshold: the drag begins there, and its
  // offsets count from that point.
  glm::vec2 begin_drag(glm::vec2 at) {
    pointer(engine::pointer_kind::down, at);
    const glm::vec2 begun = at + glm::vec2(0, ui_->drag_threshold_px);
    pointer(engine::pointer_kind::move, begun);
    return begun;
  }
  // Runs a frame after the event, so the rig has handled it by the time this returns.
  void pointer(engine::pointer_kind k, glm::vec2 at) {
    ui_->feed_pointer(0, k, at);
    w().frame(1.0 / 60.0);
  }
  // Owned by the world: the pointer is dead once the world is rebuilt, and has to be set again
  // from the new one.
  engine::ui_system* ui_ = nullptr;
};

// The dot product of two unit quaternions is the cosine of half the angle between them. The
// absolute value treats q and -q as the same rotation, and the minimum keeps rounding above 1 out
// of acos. For a quarter turn: dot 0.707, half angle 45, result 90 degrees.
float angle_between(glm::quat a, glm::quat b) {
  return glm::degrees(2.f * std::acos(std::min(1.f, std::abs(glm::dot(a, b)))));
}

}  // namespace

TEST_F(ambience_test, a_drag_aims_the_rig_by_its_offset_clamped_and_turns_the_view_that_way) {
  open();
  // The picture's right is the camera object's local -X.
  const glm::vec3 rest_forward = camera().forward(), screen_right = -camera().right();
  const glm::vec2 from = begin_drag({900, 600});
  pointer(engine::pointer_kind::move, from + glm::vec2(100, -20));  // right 100, up 20
  EXPECT_TRUE(rig().isdraging);
  // At the component's own figures one pixel counts as one degree: 20 up gives pitch -20, while
  // 100 right would give yaw 100 and stops at 45.
  EXPECT_LT(angle_between(rig().targetRotation, drag_cam::euler(-20.f, 45.f)), 0.1f)
      << "yaw 45 (clamped from 100), pitch -20";
  // The target is set at once but the rig turns towards it over several frames, so the view is
  // checked only after two seconds.
  run(2.0);
  // Dragging right looks right; dragging up looks up.
  EXPECT_GT(glm::dot(camera().forward(), screen_right), 0.3f);
  EXPECT_GT(camera().forward().y, rest_forward.y + 0.1f);
  EXPECT_LT(angle_between(rig().owner().local_rotation, rig().targetRotation), 1.f);
}

TEST_F(ambience_test, letting_go_returns_and_snaps_once_then_the_sway_waits_for_the_idle_time) {
  open();
  const glm::quat rest = rig().initialRotation;
  const glm::vec2 from = begin_drag({900, 600});
  // 15 pixels stay well inside the clamp, a turn small enough to be undone before the idle time is
  // over.
  pointer(engine::pointer_kind::move, from + glm::vec2(15, 0));
  run(1.0);
  ASSERT_GT(angle_between(rig().owner().local_rotation, rest), 5.f);
  pointer(engine::pointer_kind::up, from + glm::vec2(15, 0));
  const double released = w().clock().time();
  EXPECT_TRUE(rig().isReturning);
  EXPECT_FALSE(rig().isdraging);
  int snaps = 0;
  double snapped_at = -1, sway_at = -1;
  bool was_returning = true;
  // At most five seconds, two more than the idle time. The loop ends early once the sway is seen.
  for (int i = 0; i < 60 * 5 && sway_at < 0; ++i) {
    w().frame(1.0 / 60.0);
    const glm::quat now = rig().owner().local_rotation;
    if (was_returning && !rig().isReturning) {
      ++snaps;
      snapped_at = w().clock().time();
      EXPECT_EQ(now, rest) << "the snap lands exactly on the rest rotation";
    }
    // The exact comparison works because the snap lands exactly on the rest rotation: the first
    // difference after it must be the sway.
    if (!rig().isReturning && snaps > 0 && now != rest) sway_at = w().clock().time();
    was_returning = rig().isReturning;
  }
  // Also guards the next check, which a snapped_at still at -1 would pass.
  EXPECT_EQ(snaps, 1);
  EXPECT_LT(snapped_at - released, 3.0) << "a small turn is back before the idle time";
  // The tolerance is two and a half frames, about 0.04 s. If no sway came, sway_at is still -1 and
  // this fails.
  EXPECT_NEAR(sway_at - released, 3.0, 2.5 / 60.0) << "the sway starts once 3 s passed without a touch";
}

TEST_F(ambience_test, a_new_drag_interrupts_the_return) {
  open();
  glm::vec2 from = begin_drag({900, 600});
  pointer(engine::pointer_kind::move, from + glm::vec2(100, 0));
  pointer(engine::pointer_kind::up, from + glm::vec2(100, 0));
  ASSERT_TRUE(rig().isReturning);
  from = begin_drag({700, 600});
  EXPECT_FALSE(rig().isReturning);
  // Counted from the first press at x 900, this point would be some 220 to the left and clamp to
  // -45. A yaw of -20 shows that the origin moved with the new drag.
  pointer(engine::pointer_kind::move, from + glm::vec2(-20, 0));
  EXPECT_LT(angle_between(rig().targetRotation, drag_cam::euler(0.f, -20.f)), 0.1f)
      << "offsets count from where the new drag began";
}

TEST_F(ambience_test, weather_exists_only_with_effects_on) {
  struct row {
    int effect;
    bool snow, rain;
  };
  for (const row r : {row{1, true, true}, row{0, false, false}}) {
    // Each row gets a fresh world, with the effect setting stored before its scene is built.
    open(3, [&](engine::pref_store& p) { p.set_int(keys::effect, r.effect); });
    engine::object* snow = ai().snow.get();
    engine::object* rain = ai().rain.get();
    // Both objects are there in either row; only whether they are active depends on the setting.
    ASSERT_TRUE(snow && rain);
    EXPECT_EQ(snow->active_self(), r.snow) << r.effect;
    EXPECT_EQ(rain->active_self(), r.rain) << r.effect;
    // Whatever switches it on later, a weather object with effects off goes out on its own.
    rain->set_active(true);
    w().frame(1.0 / 60.0);
    EXPECT_EQ(rain->active_self(), r.rain) << r.effect;
  }
}

TEST_F(ambience_test, the_lamp_flickers_over_whole_intensities_from_8_to_12) {
  open();
  auto* lamp = w().find("lamp");
  ASSERT_TRUE(lamp);
  std::set<float> seen;
  // The set drops repeats, so the check below needs all five whole values and nothing between or
  // beyond them. The fixture's fixed seed makes the draws repeat from run to run.
  for (int i = 0; i < 200; ++i) {
    w().frame(1.0 / 60.0);
    seen.insert(lamp->get<engine::light>()->look.intensity);
  }
  EXPECT_EQ(seen, (std::set<float>{8, 9, 10, 11, 12}));
}

TEST(fps_readout, colours_by_rate) {
  struct row {
    float fps;
    glm::vec4 colour;
    const char* text;
  };
  // The colour follows the raw rate and the text the rounded one: 9.6 reads "10 FPS" but is still
  // red, and 24.9 reads "25 FPS" but is still yellow. The limits 10 and 25 belong to the higher
  // band.
  for (const row r : {row{9.6f, {1, 0, 0, 1}, "10 FPS"},
                      {10.f, {1, 0.92156863f, 0.015686275f, 1}, "10 FPS"},
                      {24.9f, {1, 0.92156863f, 0.015686275f, 1}, "25 FPS"},
                      {25.f, {0, 1, 0, 1}, "25 FPS"},
                      {60.f, {0, 1, 0, 1}, "60 FPS"}}) {
    EXPECT_EQ(fps_colour(r.fps), r.colour) << r.fps;
    EXPECT_EQ(fps_text(r.fps), r.text) << r.fps;
  }
}

TEST_F(ambience_test, the_readout_skips_paused_frames_and_reads_a_number_after_resuming) {
  open();
  auto* txt = w().find("txt_fps")->get<engine::ui_text>();
  run(1.0);
  EXPECT_EQ(txt->text, "60 FPS");
  // run() counts frames, so sixty of them pass here with no game time. A rate taken over them
  // would divide by zero.
  w().clock().set_time_scale(0);
  run(1.0);
  w().clock().set_time_scale(1);
  // 36 frames, time for the readout to refresh after the pause.
  run(0.6);
  EXPECT_EQ(txt->text, "60 FPS");
  EXPECT_EQ(txt->color, glm::vec4(0, 1, 0, 1));
}

TEST_F(ambience_test, a_first_battle_reads_the_settings_defaults_written_before_its_level_starts) {
  // open() is not used here because it stores its own design and leaves the settings component
  // out.
  make_world(4);  // ground 0: snow with effects on
  ASSERT_FALSE(HasFatalFailure());
  // The precondition: the profile must not yet be marked as having its graphics defaults, or
  // nothing would be written for the scene to read.
  ASSERT_NE(prefs().get_int(keys::first_setting_geraphic), 1);
  ui_ = &w().add_system<engine::ui_system>(w(), glm::ivec2{1920, 1080});
  make_battle_scene(w(), {.settings = true, .ambience = true});
  w().frame(1.0 / 60.0);
  EXPECT_EQ(prefs().get_int(keys::quality), 5);
  EXPECT_TRUE(w().find_system<engine::render_system>()->scene().env.clouds.enabled) << "quality 5: cloud shadows";
  EXPECT_FALSE(ai().abr.get()->active_self()) << "and no cloud object";
  EXPECT_TRUE(ai().snow.get()->active_self());
  EXPECT_TRUE(w().find("cam_rig"));
}

TEST_F(ambience_test, the_post_switch_falls_back_to_the_main_camera_when_the_huds_is_gone) {
  open();
  // Empties the reference, so the call below has to find the battle camera by itself and store it
  // back.
  hud().mycam = {};
  set_setting_cam(hud());
  EXPECT_EQ(hud().mycam.get(), &camera());
}
