/*
 * Checks the text and JSON dumps of a UI tree, the input field's typing path, and scenario steps
 * that act on widgets as a pointer and keyboard would. The dump tests share a small tree built in
 * their fixture's constructor, while the other tests start from the bare canvas and add their own
 * widgets. The scenario test writes its script to the temporary directory, registers the UI steps
 * before starting it, then runs frames until the script has played out.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/runner.hpp"
#include "engine/core/scenario.hpp"
#include "engine/ui/ui_dump.hpp"
#include "engine/ui/ui_steps.hpp"
#include "tests/engine/ui/ui_fixture.hpp"

namespace engine::test {
namespace {

class ui_dump_test : public ui_test {
protected:
  // The tree mixes the cases a dump has to tell apart: markup that must not reach the output, a
  // button with a label child, and an inactive element.
  ui_dump_test() {
    object& panel = box(root, "panel", {100, 100}, {400, 300});
    create_text(panel, "title", "<color=#ff0000>امتیاز</color>: ۱۲", 30.f);
    create_button(root, "btn_play", "شروع");
    box(root, "secret", {0, 0}, {10, 10}).set_active(false);
  }
};

TEST_F(ui_dump_test, text_lists_the_visible_tree_with_logical_text) {
  EXPECT_EQ(dump_ui_text(ui),
            "hud [0 0 1920 1080] active\n"
            "  panel [100 100 400 300] active\n"
            "    title [150 220 300 60] active \"امتیاز: ۱۲\"\n"
            "  btn_play [840 500 240 80] active interactable\n"
            "    label [840 500 240 80] active \"شروع\"\n");
  ui.find_element("btn_play")->get<button>()->interactable = false;
  // 1280 x 720 is two thirds of the 1920 x 1080 canvas, so x 840 becomes 560 and width 240 becomes
  // 160. No layout call stands between the resize and the dump.
  ui.set_screen_size({1280, 720});
  const std::string text = dump_ui_text(ui, {.include_inactive = true});
  EXPECT_NE(text.find("  btn_play [560 333.33 160 53.33] active not-interactable\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  secret inactive\n"), std::string::npos) << text;
}

TEST_F(ui_dump_test, json_carries_the_same_facts) {
  const nlohmann::json j = dump_ui_json(ui);
  ASSERT_EQ(j.size(), 1u);
  const auto& kids = j[0]["children"];
  // The inactive "secret" is left out by default, which leaves the panel and the button.
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(kids[0]["children"][0]["text"], "امتیاز: ۱۲");
  EXPECT_EQ(kids[1]["rect"], nlohmann::json({840, 500, 240, 80}));
  EXPECT_EQ(kids[1]["interactable"], true);
  EXPECT_FALSE(kids[0].contains("interactable"));
}

TEST_F(ui_test, input_field_takes_normalised_text_while_focused) {
  auto& f = create_input_field(root, "name_box", "نام");
  std::vector<std::string> ended;
  f.on_end_edit = [&](const std::string& v) { ended.push_back(v); };
  f.character_limit = 6;
  object& hint = *f.placeholder_object.get();
  ui.feed_text("x");  // nothing has the focus yet
  EXPECT_EQ(f.value(), "");

  press({960, 540});
  release({960, 540});
  ASSERT_TRUE(f.focused());
  EXPECT_TRUE(ui.wants_text_input());
  ui.feed_text("علي");  // typed with an Arabic yeh
  EXPECT_FALSE(hint.active_self());
  ui.feed_text(" ۱۲۳۴");
  // Normalising folds the Arabic yeh to the Persian one and Persian digits to ASCII. Three
  // letters, a space and two digits make six, so the 3 and 4 are dropped.
  EXPECT_EQ(f.value(), "علی 12");  // cut at six code points
  ui.feed_key("Backspace");
  EXPECT_EQ(f.value(), "علی 1");
  EXPECT_EQ(f.text_object.get()->get<ui_text>()->text, "علی 1");

  press({10, 10});  // a press elsewhere ends the edit
  release({10, 10});
  EXPECT_FALSE(f.focused());
  EXPECT_EQ(ended, (std::vector<std::string>{"علی 1"}));
}

TEST_F(ui_test, scenario_steps_tap_type_and_drag) {
  int plays = 0;
  create_button(root, "btn_play", "شروع").on_click = [&] { ++plays; };
  auto& field = create_input_field(root, "name_box", "نام");
  field.owner().get<rect_transform>()->set_anchored_position({0.f, 200.f});
  auto& s = create_slider(root, "volume", 0.f, 1.f, 0.f);
  s.owner().get<rect_transform>()->set_anchored_position({0.f, -300.f});  // 760..1160 at y 240

  const auto path = std::filesystem::path(::testing::TempDir()) / "ui_steps.json";
  // The tap on a missing target must fail without stopping the steps after it. The drag covers 300
  // of the slider's 400 units, hence 0.75.
  std::ofstream(path) << R"({"name": "ui", "steps": [
      {"step": "tap", "target": "btn_play"},
      {"step": "tap", "target": "name_box"},
      {"step": "type", "text": "رضا"},
      {"step": "tap", "target": "no_such_thing"},
      {"step": "press", "at": [760, 240]},
      {"step": "drag", "to": [1060, 240], "frames": 3},
      {"step": "release"}
  ]})";
  register_ui_steps(w, ui);
  ASSERT_TRUE(start_scenario(w, path.string(), true));
  std::vector<nlohmann::ordered_json> failures;
  w.events().listen([&](const nlohmann::ordered_json& e) {
    if (e.value("outcome", "") == "failed") failures.push_back(e);
  });
  run_frames(w, {.headless = true, .frame_time = 1.0 / 60.0, .seconds = 5});
  EXPECT_TRUE(w.quit_requested());
  EXPECT_EQ(plays, 1);
  EXPECT_EQ(field.value(), "رضا");
  EXPECT_NEAR(s.value(), 0.75f, 1e-4f);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0]["kind"], "tap");
}

}  // namespace
}  // namespace engine::test
