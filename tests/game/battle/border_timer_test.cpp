/*
 * Places single units by hand in a battle that spawns nothing, lets them walk through the border
 * and the end volumes, and checks which crossings are counted, shown and fatal; a second group
 * follows the match countdown. start builds the battle, place or runner puts a unit on a lane, and
 * run moves time on. Results are read from the captured events and from the border, timer and hud
 * objects. Hooks and counts are set after start, because they belong to the battle it builds.
 */
#include "battle_fixture.hpp"

using namespace game;
using namespace game::test;

namespace {
// With no kinds in the lists and 600 s on the clock, nothing spawns and time does not run out, so
// the crossings seen are those of the units a test places.
const std::string quiet_land = design(0, {}, {}, {}, 600);
}

class border_test : public battle_test {
protected:
  std::vector<std::string> shown;
  // Records the counter texts from this call on; what was shown earlier is not in the list.
  void watch_counter() {
    border().txtmande = [this](const std::string& t) { shown.push_back(t); };
  }
  // A unit just before the border on lane `lane`, walking through it.
  ai_movement& runner(const std::string& kind, size_t lane) {
    // Only x comes from the spawn point. Units walk towards lower z, so -20 lies before the
    // border, while tests that need a unit already inside place it at -27 or -30.
    auto p = ai().jaspawnner[lane]->position();
    return place(kind, {p.x, 0, -20}, lane);
  }
};

TEST_F(border_test, three_crossings_are_tolerated_and_the_fourth_loses) {
  start(quiet_land);
  border().maxenemycount = border().enemycount = 3;
  watch_counter();
  for (size_t lane = 0; lane < 4; ++lane) {
    // The handle turns false once the object is destroyed, so it can still be tested after the
    // unit is gone, which a plain reference cannot.
    engine::ref<engine::object> u = runner("truck", lane).owner().handle();
    run(4);
    EXPECT_EQ(events("cross").size(), lane + 1);
    EXPECT_EQ(events("match_end").size(), lane == 3 ? 1u : 0u);
    run(3);
    EXPECT_FALSE(u) << "removed by the end volume or 3 s after crossing";
  }
  // Four crossings give three texts: the count is already at 0 when the fourth comes, and that one
  // brings the loss instead.
  EXPECT_EQ(shown, (std::vector<std::string>{"2", "1", "0"}));
  EXPECT_EQ(events("match_end")[0]["result"], "lose");
}

TEST_F(border_test, crossings_flash_the_bar_and_a_crossing_after_the_end_changes_nothing) {
  start(quiet_land);
  runner("truck", 0);
  bool yellow = false;
  // Steps frame by frame, for at most 4 s, because yellow lasts only while the unit is inside. The
  // loop stops on the frame of the crossing, when the bar has turned red.
  for (int i = 0; i < 240 && events("cross").empty(); ++i) {
    w().frame(1.0 / 60);
    yellow = yellow || border().marzbar == glm::vec4(1, 235.f / 255.f, 4.f / 255.f, 1);
  }
  EXPECT_TRUE(yellow) << "yellow while a counted unit is inside";
  EXPECT_EQ(border().marzbar, glm::vec4(1, 0, 0, 1));
  run(3.05);
  EXPECT_EQ(border().marzbar, glm::vec4(1, 1, 1, 1));
  const int left = border().enemycount;
  hud().openwinmenu();
  runner("truck", 1);
  run(4);
  EXPECT_EQ(border().enemycount, left);
  EXPECT_EQ(events("match_end").size(), 1u);
}

TEST_F(border_test, only_units_that_really_leave_are_counted_once_each) {
  start(quiet_land, 0, {{"splitter", 20, 100, 6}});
  auto lane = ai().jaspawnner[1]->position();
  // Dies inside the volume: its collider goes off, it has not crossed.
  ai_movement& doomed = place("truck", {lane.x, 0, -27}, 1);
  // Splits inside: the original is replaced, its two halves cross.
  ai_movement& splitter = place("splitter", {lane.x + 20, 0, -27}, 1);
  const int original = splitter.unit_id;
  // Lets the border register both units as inside before they are hit.
  run(0.1);
  doomed.take_damage(1000, "fajr");
  splitter.take_damage(10, "fajr");
  run(5);
  // Two colliders leave with this one: one crossing.
  ai_movement& twin = place("truck", {lane.x - 16, 0, -20}, 0);
  engine::object& turret = w().create("turret", &twin.owner());
  turret.tag = "enemy";
  turret.local_position = {0, 2, 0};
  auto& c2 = turret.add<engine::collider>();
  c2.geometry = engine::sphere_shape{{0, 0, 0}, 1.f};
  c2.refresh();
  const int twin_id = twin.unit_id;
  run(5);
  auto crosses = events("cross");
  ASSERT_EQ(crosses.size(), 3u);
  int twin_crossings = 0;
  for (const auto& c : crosses) twin_crossings += c["unit"] == twin_id;
  EXPECT_EQ(twin_crossings, 1);
  // With the twin's crossing taken out, two must be left: one for each half of the splitter, each
  // under a new id.
  std::erase_if(crosses, [&](const auto& c) { return c["unit"] == twin_id; });
  for (const auto& c : crosses) EXPECT_EQ(c["kind"], "splitter");
  EXPECT_NE(crosses[0]["unit"], crosses[1]["unit"]);
  EXPECT_NE(crosses[0]["unit"], original);
  EXPECT_NE(crosses[1]["unit"], original);
}

TEST_F(border_test, a_unit_that_reaches_the_end_volume_has_crossed_whatever_its_length) {
  // The longer kinds still overlap the border when their front reaches the end volume.
  struct row {
    const char* kind;
    int mode;
  };
  for (const row& r : {row{"jet", 0}, {"frigate", 5}, {"destroyer", 5}, {"submarine", 5}, {"truck", 0}}) {
    SCOPED_TRACE(r.kind);
    start(design(r.mode, {}, {}, {}, 600));
    const int before = border().enemycount;
    auto lane = ai().jaspawnner[1]->position();
    ai_movement& u = place(r.kind, {lane.x, 0, -5}, 1);
    const int id = u.unit_id;
    engine::ref<engine::object> unit = u.owner().handle();
    run(12);
    EXPECT_FALSE(unit) << "removed";
    auto crosses = events("cross");
    EXPECT_EQ(crosses.size(), 1u) << "once, whether it left the border or reached the end first";
    // Keeps crosses[0] from being read when the list is empty, and lets the remaining kinds still
    // run.
    if (crosses.size() != 1u) continue;
    EXPECT_EQ(crosses[0]["unit"], id);
    EXPECT_EQ(crosses[0]["counted"], true);
    EXPECT_EQ(border().enemycount, before - 1);
    EXPECT_EQ(crosses[0]["left"], before - 1);
  }
  // Destroyed while it overlaps the border: no crossing, long or not.
  start(quiet_land);
  auto lane = ai().jaspawnner[2]->position();
  ai_movement& jet = place("jet", {lane.x, 0, -30}, 2);
  run(0.1);
  jet.take_damage(1000, "fajr");
  run(10);
  EXPECT_TRUE(events("cross").empty());
}

TEST_F(border_test, ambulances_pass_uncounted_and_the_special_border_counts_only_the_marked_kind) {
  start(quiet_land);
  const int before = border().enemycount;
  engine::ref<engine::object> amb = runner("ambulance", 0).owner().handle();
  run(2.5);
  ASSERT_EQ(events("cross").size(), 1u);
  EXPECT_EQ(events("cross")[0]["counted"], false);
  EXPECT_EQ(border().enemycount, before);

  // With tank as the marked kind in mode 3, both crossings are logged but the count drops by one.
  start(design(3, {}, {}, {}, 600, 4, {{"key_especial_enemy_for_kill", "tank"}}));
  const int special_before = border().enemycount;
  runner("truck", 0);
  runner("tank", 2);
  run(4.5);
  ASSERT_EQ(events("cross").size(), 2u);
  EXPECT_EQ(border().enemycount, special_before - 1);
  for (const auto& c : events("cross")) EXPECT_EQ(c["counted"], c["kind"] == "tank");
}

TEST_F(border_test, end_volumes_clear_the_exploder_flag_but_not_the_tesla_flag) {
  start(quiet_land);
  auto p = ai().targettomove[0]->position();
  place("tanker", {p.x, 0, -36}, 0);
  place("tesla", {p.x + 16, 0, -36}, 1);
  EXPECT_TRUE(ai().tankeractive && ai().teslaactive);
  run(5);
  EXPECT_TRUE(units().empty());
  EXPECT_FALSE(ai().tankeractive);
  EXPECT_TRUE(ai().teslaactive) << "kept: no further tesla this match";
}

class timer_test : public battle_test {};

TEST_F(timer_test, a_three_minute_match_counts_down_with_rampage_and_warning) {
  start(design(0, {"tank"}, {}, {}, 180, 30));
  // So high a count keeps crossing tanks from ending the match before the clock does.
  border().enemycount = 1000;
  EXPECT_EQ(timer().txt_time, "02:59");
  EXPECT_EQ(timer().time_start, 180);
  EXPECT_EQ(timer().time_rage, 60);
  double rampage = -1, warning = -1;
  int time_at_rampage = -1, time_at_warning = -1;
  while (w().clock().time() < 181) {
    w().frame(1.0 / 60);
    // The log is searched after each frame, so the timer's value is caught in the step where a
    // state first appears. For the rampage that is 59, the first value below a third of 180.
    for (const auto& s : events("state")) {
      if (s["state"] == "rampage" && rampage < 0) rampage = s["t"], time_at_rampage = timer().time;
      if (s["state"] == "warning" && warning < 0) warning = s["t"], time_at_warning = timer().time;
    }
  }
  EXPECT_EQ(time_at_rampage, 59);
  EXPECT_EQ(time_at_warning, 30);
  EXPECT_TRUE(timer().rampage_activated && timer().sec30_activated);
  EXPECT_EQ(timer().txt_time, "00:00");
  auto msgs = events("message");
  ASSERT_FALSE(msgs.empty());
  // The first step, at 1/60 s, already takes one second off and the rest follow a second apart:
  // 00:00 shows at 179.0167 and the message comes one second later.
  EXPECT_NEAR(msgs[0]["t"].get<double>(), 180.0167, 0.01);
}

TEST_F(timer_test, a_pause_holds_the_countdown) {
  start(design(0, {}, {}, {}, 60));
  EXPECT_EQ(timer().time_rage, 20);
  run(10.02);
  // The first step shows 59, and ten more seconds bring 49.
  EXPECT_EQ(timer().time, 49);
  hud().game_pause = true;
  run(5);
  EXPECT_EQ(timer().time, 49) << "a step while only the HUD is paused does not count";
  hud().game_pause = false;
  // The other way to pause: here the world's clock itself stands still, while game_pause left it
  // running.
  w().clock().set_time_scale(0);
  run(5);
  EXPECT_EQ(timer().time, 49);
}

TEST_F(timer_test, a_commander_level_runs_its_timer_without_rampage_or_end_message) {
  start(design(1, {}, {}, {}, 30, 4, {{"nm_must_kill", 1}}));
  // A rampage would be due below 10 s left, a third of 30. In this mode it stays away, and running
  // out of time with the commander alive is a loss.
  run(31);
  for (const auto& s : events("state")) EXPECT_NE(s["state"], "rampage");
  auto msgs = events("message");
  ASSERT_EQ(msgs.size(), 1u) << "only the commander count";
  EXPECT_EQ(events("match_end").size(), 1u);
  EXPECT_EQ(events("match_end")[0]["result"], "lose");
}
