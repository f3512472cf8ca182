/*
 * Covers changing scenes and playing scripted scenarios in a world stepped by hand at 60 frames a
 * second. The scene tests register builders by index, ask for a load and then run frames for it to
 * take effect. The scenario tests feed steps to a player component and small JSON files to the
 * loader. Captured events serve as evidence where the world's state alone does not show what
 * happened.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "engine/core/scenario.hpp"
#include "engine/core/world.hpp"

using namespace engine;

namespace {
void run(world& w, int frames) {
  for (int i = 0; i < frames; ++i) w.frame(1.0 / 60.0);
}

struct destroyed_flag : component {
  // Must be set before the object is destroyed, since on_destroy writes through it unchecked.
  bool* flag = nullptr;
  void on_destroy() override { *flag = true; }
};
}  // namespace

TEST(scenes, async_load_holds_progress_below_one_until_activation) {
  world w;
  w.events().capture(true);
  w.scenes().set_builder(0, "start-up", [](world& w) { w.create("in_zero"); });
  w.scenes().set_builder(1, "menu", [](world& w) { w.create("in_one"); });
  w.scenes().load(0);
  run(w, 1);
  ASSERT_NE(w.find("in_zero"), nullptr);

  bool old_destroyed = false;
  w.find("in_zero")->add<destroyed_flag>().flag = &old_destroyed;
  object& kept = w.create("reporter");
  w.keep_across_scenes(kept);

  auto load = w.scenes().load_async(1);
  // Set before the next frame runs, so the load cannot activate first; progress then stops at 0.9
  // until the flag is turned back on.
  load->allow_activation = false;
  for (int i = 0; i < 10; ++i) {
    run(w, 1);
    EXPECT_LE(load->progress(), 0.9f);
    EXPECT_FALSE(load->done());
  }
  EXPECT_FLOAT_EQ(load->progress(), 0.9f);
  load->allow_activation = true;
  run(w, 1);
  EXPECT_TRUE(load->done());
  EXPECT_FLOAT_EQ(load->progress(), 1.0f);
  EXPECT_EQ(w.scenes().current(), 1);
  EXPECT_TRUE(old_destroyed);
  EXPECT_EQ(w.find("in_zero"), nullptr);
  EXPECT_NE(w.find("in_one"), nullptr);
  EXPECT_NE(w.find("reporter"), nullptr) << "kept objects survive the change";

  int loaded = 0;
  for (auto& e : w.events().captured())
    if (e["ev"] == "scene" && e["loaded"] == true) ++loaded;
  // One event for scene 0 and one for scene 1; the frames spent held at 0.9 must not add any.
  EXPECT_EQ(loaded, 2);
}

TEST(scenes, unknown_index_is_an_error_not_a_crash) {
  world w;
  w.log().set_echo(log_type::exception);
  auto l = w.scenes().load_async(7);
  // No builder is registered for 7, so the returned load is finished at once, and the current
  // index stays at -1, its value before any scene has loaded.
  EXPECT_TRUE(l->done());
  run(w, 2);
  EXPECT_EQ(w.scenes().current(), -1);
}

TEST(scenario, steps_play_in_order_and_unknown_kinds_are_reported) {
  world w;
  w.log().set_echo(log_type::exception);
  w.events().capture(true);
  auto& steps = w.add_system<scenario_steps>();
  int taps = 0;
  steps.add_step("tap", [&taps](world&, nlohmann::json) -> task {
    ++taps;
    // Makes the lambda a coroutine, as its task return type needs; nothing is awaited, so the step
    // ends as soon as it has counted.
    co_return;
  });
  object& o = w.create("scenario");
  auto& p = o.add<scenario_player>();
  p.scenario.steps = nlohmann::json::parse(
      R"([{"step":"wait","seconds":0.5},{"step":"tap"},{"step":"fly"},{"step":"quit"}])");
  int frames = 0;
  // The frame limit ends the loop if the quit step is never reached.
  while (!w.quit_requested() && frames < 200) {
    w.frame(1.0 / 60.0);
    ++frames;
  }
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(p.finished());
  // The wait of 0.5 s is 30 frames, and the script ends on the 31st, so the tap, the unknown step
  // and the quit take no frames of their own.
  EXPECT_NEAR(w.clock().time(), 0.5 + 1.0 / 60.0, 1e-6);
  bool unknown = false;
  for (auto& e : w.events().captured())
    if (e["ev"] == "script" && e.value("outcome", "") == "unknown") unknown = e["kind"] == "fly";
  EXPECT_TRUE(unknown);
}

TEST(scenario, a_file_names_the_level_it_starts_or_is_refused) {
  const std::string path = ::testing::TempDir() + "separ-scenario-" + std::to_string(getpid()) + ".json";
  struct row {
    const char* text;
    bool ok;
    int battle;
  };
  // A file without a battle, or one that is just an array of steps, loads with -1. Writing -1 in
  // the file is still refused, as are text and fractions.
  const row rows[] = {
      {R"({"name": "a", "battle": 11, "steps": []})", true, 11},
      {R"({"name": "a", "battle": 0, "steps": []})", true, 0},
      {R"({"name": "a", "steps": []})", true, -1},
      {R"([{"step": "quit"}])", true, -1},
      {R"({"battle": "eleven", "steps": []})", false, -1},
      {R"({"battle": -1, "steps": []})", false, -1},
      {R"({"battle": 2.5, "steps": []})", false, -1},
  };
  for (const auto& r : rows) {
    { std::ofstream(path) << r.text; }
    std::string error;
    auto f = load_scenario(path, error);
    EXPECT_EQ(f.has_value(), r.ok) << r.text << ": " << error;
    if (f) {
      EXPECT_EQ(f->battle, r.battle) << r.text;
    } else {
      // A refusal has to name the field at fault.
      EXPECT_NE(error.find("battle"), std::string::npos) << error;
    }
  }
  std::remove(path.c_str());
}
