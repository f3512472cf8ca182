/*
 * Checks the director's spawning and the way a match ends in several game modes: where units
 * appear, which kinds are held back, how the periods run, and what time-up, rampage, commanders
 * and the closing level change. A test starts a small design, runs frames and compares the
 * captured events with the live units. Many expected counts come from the spawn times alone, so
 * the period, the match length and the seconds run belong together and have to be changed
 * together.
 */
#include "battle_fixture.hpp"

#include "game/data/first_play.hpp"
#include "game/data/safe_calculator.hpp"

using namespace game;
using namespace game::test;

namespace {
// Distance on the ground: height is left out, so a unit standing above or below a point still
// counts as being at it.
float flat(glm::vec3 a, glm::vec3 b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

// References whose object is gone are passed over, so an empty or dead list gives false. A
// distance equal to the tolerance is not near.
bool near_one_of(glm::vec3 p, const std::vector<engine::ref<engine::object>>& points, float tolerance) {
  for (const auto& r : points)
    if (auto* o = r.get(); o && flat(o->position(), p) < tolerance) return true;
  return false;
}
}  // namespace

class director_test : public battle_test {};

TEST_F(director_test, score_mode_places_units_at_target_points_heading_for_spawn_points) {
  // Mode 2 swaps the ends of the lanes: units appear at targettomove and walk to jaspawnner, the
  // reverse of the other land tests.
  start(design(2, {"truck"}, {}, {}, 180, 2));
  ASSERT_EQ(units().size(), 1u);
  EXPECT_TRUE(near_one_of(units()[0]->owner().position(), ai().targettomove, 0.5f));
  for (int i = 0; i < 5; ++i) {
    for (ai_movement* u : units()) {
      EXPECT_TRUE(near_one_of(*u->agent->destination(), ai().jaspawnner, 0.5f));
      EXPECT_TRUE(u->target && near_one_of(u->target->position(), ai().jaspawnner, 0.01f));
    }
    run(2);
  }
  EXPECT_GE(events("spawn").size(), 4u);
  EXPECT_FALSE(ai().marz->active_self());
  EXPECT_TRUE(ai().destroy_at_end_retreat->active_self());
}

TEST_F(director_test, spawn_positions_follow_the_drawn_point) {
  start(design(0, {"truck"}, {}, {}, 180, 1));
  for (int i = 0; i < 6; ++i) {
    auto before = events("spawn").size();
    run(1);
    auto spawns = events("spawn");
    ASSERT_GT(spawns.size(), before);
    // The logged point is an index into jaspawnner, which lets the check below compare the unit's
    // place with the point that was drawn.
    const int p = spawns.back()["point"];
    const int id = spawns.back()["unit"];
    for (ai_movement* u : units()) {
      // One second of walking from where it was placed.
      if (u->unit_id == id) {
        EXPECT_LT(flat(u->owner().position(), ai().jaspawnner[size_t(p)]->position()), 8.f);
      }
    }
    if (spawns.size() >= 2) {
      EXPECT_NE(spawns[spawns.size() - 1]["point"], spawns[spawns.size() - 2]["point"])
          << "the repeat rule never places two in a row on one point";
    }
  }
}

TEST_F(director_test, one_exploder_at_a_time_and_again_once_it_is_gone) {
  start(design(0, {"tanker", "truck"}, {}, {}, 180, 1));
  for (int i = 0; i < 8 * 60; ++i) {
    w().frame(1.0 / 60.0);
    // Checked on each of the 480 frames, so a second tanker is caught even if it lives only for a
    // moment.
    ASSERT_LE(units("tanker").size(), 1u);
  }
  auto tankers = units("tanker");
  ASSERT_EQ(tankers.size(), 1u);
  EXPECT_TRUE(ai().tankeractive);
  tankers[0]->take_damage(1000, "fajr");
  // The flag falls within take_damage itself; no frame has to pass first.
  EXPECT_FALSE(ai().tankeractive);
  run(8);
  EXPECT_EQ(units("tanker").size(), 1u) << "exploders are drawn again once the last one died";
}

TEST_F(director_test, a_list_of_excluded_kinds_skips_its_turns) {
  // The only kind on the list is barred while its first unit lives, and a turn with nothing left
  // to draw passes without a spawn.
  start(design(0, {"tanker"}, {}, {}, 180, 1));
  run(6);
  EXPECT_EQ(events("spawn").size(), 1u) << "no second exploder, and the turns end";
}

TEST_F(director_test, score_mode_special_spawner_never_brings_an_ambulance) {
  // Both spawners have the ambulance on their lists, but in mode 2 only the special one leaves it
  // out.
  start(design(2, {"ambulance"}, {"ambulance", "tanker", "healer"}, {}, 180, 1));
  run(40);
  int normal_ambulances = 0;
  for (const auto& s : events("spawn")) {
    if (s["spawner"] == "special") {
      EXPECT_NE(s["kind"], "ambulance");
    }
    if (s["spawner"] == "normal" && s["kind"] == "ambulance") ++normal_ambulances;
  }
  EXPECT_GT(normal_ambulances, 10) << "the normal spawner still brings them";
}

TEST_F(director_test, a_period_of_zero_is_held_to_one_second) {
  start(design(0, {"truck"}, {"healer"}, {}, 180, 0));
  run(4.9);
  size_t normal = 0, special = 0;
  // The conditional picks the counter itself, not a copy. In 4.9 s the normal turns fall at 0, 1,
  // 2, 3 and 4 and the special ones at 0, 2 and 4.
  for (const auto& s : events("spawn")) (s["spawner"] == "normal" ? normal : special) += 1;
  EXPECT_EQ(normal, 5u);
  EXPECT_EQ(special, 3u) << "0 + 2 is 2 s: held only when below 1";
}

TEST_F(director_test, time_up_stops_the_spawners_and_the_win_follows_the_empty_scan_by_two_seconds) {
  start(design(0, {"truck"}, {}, {}, 30, 4));
  // Keeps crossing trucks from losing the match before time is up.
  border().enemycount = 1000;
  run(30.5);
  auto msgs = events("message");
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs.back()["text"], "دشمنان باقی مانده را نابود کنید");
  const double time_up = msgs.back()["t"];
  EXPECT_NEAR(time_up, 30.0, 0.05);
  ASSERT_FALSE(units().empty());
  run(3);  // the scans at 30 and 32 find live units
  // This is about 33.5 s in, after the scan at 32 and before the one at 34, so the empty field is
  // first seen at 34.
  for (ai_movement* u : units()) u->take_damage(10000, "fajr");
  run(1.4);
  EXPECT_TRUE(events("match_end").empty()) << "the scan at 34 finds none; the win comes at 36";
  run(2);
  auto ends = events("match_end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["result"], "win");
  EXPECT_NEAR(ends[0]["t"].get<double>(), time_up + 6, 0.05);
  for (const auto& s : events("spawn")) EXPECT_LT(s["t"].get<double>(), time_up);
}

TEST_F(director_test, rampage_doubles_spawns_and_time_up_during_it_spawns_nothing_more) {
  start(design(0, {"truck"}, {}, {}, 12, 2));
  run(13);
  double rampage_at = -1, time_up = -1;
  for (const auto& s : events("state"))
    if (s["state"] == "rampage") rampage_at = s["t"];
  for (const auto& m : events("message")) time_up = m["t"];
  // The first step shows 11 at once: 3 s left (below a third of 12) comes 8 s after the start.
  EXPECT_NEAR(rampage_at, 8.0167, 0.01);
  EXPECT_NEAR(time_up, 12.0167, 0.01);
  auto spawns = events("spawn");
  // The small tolerance admits the spawns that fall in the same step as the time-up, those at 12.
  for (const auto& s : spawns) EXPECT_LE(s["t"].get<double>(), time_up + 1e-6);
  // The first series gives seven; the second begins with the rampage and gives 8, 10 and 12.
  EXPECT_EQ(spawns.size(), 10u) << "0, 2, ..., 12 by the first series; three more by the second";
  const size_t at_time_up = events("spawn").size();
  run(10);
  EXPECT_EQ(events("spawn").size(), at_time_up);
}

TEST_F(director_test, commanders_come_one_after_another_and_the_last_death_wins) {
  start(design(1, {}, {}, {}, 180, 4, {{"nm_must_kill", 2}, {"speed_vanet_commonder", 12.0}}));
  EXPECT_FALSE(ai().list_all_navmeshblocker[0]->active_self());
  for (int k = 0; k < 2; ++k) {
    auto msgs = events("message");
    ASSERT_EQ(msgs.size(), size_t(k + 1));
    EXPECT_EQ(msgs.back()["text"], std::to_string(2 - k) + " فرمانده باقی مانده");
    auto commanders = units("commander");
    ASSERT_EQ(commanders.size(), 1u);
    EXPECT_FLOAT_EQ(commanders[0]->agent->speed(), 12.f);
    run(3);
    EXPECT_TRUE(events("match_end").empty());
    commanders[0]->take_damage(100000, "fajr");
    // A short wait covers what a death sets off: the next commander with its message after the
    // first, the win after the second.
    run(0.1);
  }
  auto ends = events("match_end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["result"], "win");
}

TEST_F(director_test, a_commander_dying_after_the_time_up_loss_brings_no_win) {
  start(design(1, {}, {}, {}, 5, 4, {{"nm_must_kill", 1}}));
  run(5.5);
  auto ends = events("match_end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["result"], "lose");
  // The commander outlives the verdict, so it can still be killed; that death must not add a
  // second match_end.
  auto commanders = units("commander");
  ASSERT_EQ(commanders.size(), 1u);
  commanders[0]->take_damage(100000, "fajr");
  run(3);
  EXPECT_EQ(events("match_end").size(), 1u);
}

TEST_F(director_test, victory_mode_writes_and_flushes_the_three_stars_and_their_total_and_pays_nothing) {
  // The closing level as the third, reached with 2 and 1 stars on the two before it.
  make_world(2);
  setsettingforfirstplay(prefs());
  safe_calculator::SetSecureInt(prefs(), keys::lvlcanplay, 2);
  safe_calculator::SetSecureInt(prefs(), keys::level_stars(0), 2);
  safe_calculator::SetSecureInt(prefs(), keys::level_stars(1), 1);
  safe_calculator::SetSecureInt(prefs(), keys::level_stars(2), 0);
  // The total before the battle is 2 + 1 + 0 = 3. The closing level raises its own stars from 0 to
  // 3, which makes the 6 checked below.
  safe_calculator::calculate_all_diamonds({prefs(), {}});
  // Written after the first-play set-up, so that this value is the one that stands when the scene
  // is built.
  prefs().set_int(keys::myselectedlvl, 2);
  // Levels 0 and 1 share an ordinary design and the mode 6 one goes last, at index 2, to match the
  // selected level.
  const auto plain = nlohmann::json::parse(design(0, {"truck"}))[0];
  auto designs = nlohmann::json::array({plain, plain, nlohmann::json::parse(design(6, {"truck"}, {}, {}, 180, 2))[0]});
  prefs().set_string(keys::alldata_lvl, designs.dump());
  build_battle_scene(w());
  w().frame(1.0 / 60.0);
  EXPECT_EQ(prefs().get_int(keys::level_stars(2)), 3);
  {
    // Reads the file through a store of its own, since prefs() would show the stars even if they
    // had not been flushed.
    engine::pref_store reread(dir_ / "profile.db");
    EXPECT_EQ(reread.get_int(keys::level_stars(2)), 3) << "flushed as it was written";
    EXPECT_EQ(reread.get_int(keys::all_diamonds), 6) << "the total counts them, flushed with them";
    EXPECT_EQ(reread.get_int(keys::ban), 0);
  }
  auto flushes = events("flush");
  ASSERT_FALSE(flushes.empty());
  EXPECT_EQ(flushes.back()["frame"], 1) << "the write shows in the log";
  EXPECT_EQ(flushes.back()["ok"], true);
  EXPECT_TRUE(timer().txt_time.empty()) << "no timer in the closing level";
  auto trucks = units("truck");
  ASSERT_EQ(trucks.size(), 1u);
  trucks[0]->take_damage(1000, "fajr");
  EXPECT_TRUE(events("payout").empty());
  // A kill here leaves the truck's stored kill count at zero, besides paying nothing.
  EXPECT_EQ(prefs().get_int(keys::with_suffix("truck", keys::suffix_explode_in_match)), 0);
}

TEST_F(director_test, the_missile_rain_asks_for_one_missile_every_two_seconds_on_the_field) {
  make_world(0);
  prefs().set_string(keys::alldata_lvl, design(6, {}, {}, {}, 180, 2));
  build_battle_scene(w());
  struct shot {
    std::string id;
    glm::vec3 start, hit;
  };
  std::vector<shot> shots;
  w().frame(1.0 / 60);
  // The test's function takes the place of the one that fires, so each request is only recorded,
  // with its start and hit points.
  ai().fire_random_missile = [&](const strct_missile_details& r, glm::vec3 s, glm::vec3 h) {
    shots.push_back({r.uniq_key, s, h});
  };
  run(20.1);
  // One request every 2 s gives ten in 20.1 s; the extra 0.1 s keeps the last one inside the run.
  ASSERT_EQ(shots.size(), 10u);
  for (const auto& s : shots) {
    EXPECT_GE(s.hit.x, -25.f);
    EXPECT_LE(s.hit.x, 24.f);
    // Hits lie on whole x values from -25 to 24; z is held to its range but need not be whole.
    EXPECT_EQ(s.hit.x, std::floor(s.hit.x));
    EXPECT_GE(s.hit.z, -20.f);
    EXPECT_LE(s.hit.z, 0.f);
    EXPECT_TRUE(s.id == "ghadr" || s.id == "sejil_new" || s.id == "shahab" || s.id == "ghasem") << s.id;
    // This kind starts straight above its hit point, at height 120, and so falls vertically; the
    // start of the others is not checked.
    if (s.id == "shahab") {
      EXPECT_EQ(s.start, glm::vec3(s.hit.x, 120.f, s.hit.z));
    }
  }
}
