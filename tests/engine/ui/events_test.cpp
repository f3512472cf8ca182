/*
 * Feeds presses, moves and releases into the UI and checks who hears them and in what order. The
 * ui_events fixture puts a recorder on the launcher and a handler on the world, both writing to
 * one log, so a test can compare a whole gesture with a single list. The launcher covers (100,
 * 900) to (250, 1050), and (1000, 500) is a point over none of the fixture's elements. The later
 * tests use the same input path on buttons, toggles, sliders and scroll lists, and read their
 * values and callbacks instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/input.hpp"
#include "engine/ui/canvas.hpp"
#include "tests/engine/ui/ui_fixture.hpp"

namespace engine::test {
namespace {

using log_t = std::vector<std::string>;

// A game component on a UI element, as a launcher button would be.
class recorder : public component {
public:
  explicit recorder(log_t& log) : log_(log) {}
  void on_pointer_down(const pointer_event& e) override { add("down", e); }
  void on_pointer_up(const pointer_event& e) override { add("up", e); }
  void on_pointer_click(const pointer_event& e) override { add("click", e); }
  void on_begin_drag(const pointer_event& e) override { add("begin_drag", e); }
  void on_drag(const pointer_event& e) override { add("drag", e); }
  void on_end_drag(const pointer_event& e) override { add("end_drag", e); }

private:
  // Pointer 0 gets no suffix, so single-pointer tests read plainly. Pointer 2 going down on the
  // launcher would log "launcher:down#2".
  void add(const char* what, const pointer_event& e) {
    std::string s = owner().name + ":" + what;
    if (e.pointer_id) s += "#" + std::to_string(e.pointer_id);
    log_.push_back(s);
  }
  log_t& log_;
};

// Has no behaviour of its own. Its drag_receiver base is what makes a surrounding scroll list
// leave the drag to this element.
class drag_marker : public component, public drag_receiver {};

class ui_events : public ui_test {
protected:
  // The recorder sits on the launcher while the hit lands on its child picture, so each launcher
  // entry in the log also shows that events climb from the hit element to a parent that handles
  // them.
  ui_events() {
    launcher = &box(root, "launcher", {100, 900}, {150, 150});
    launcher->add<recorder>(log);
    // The launcher's picture covers it and is what the pointer actually hits.
    create_image(*launcher, "pic").owner().get<rect_transform>()->stretch();
    cancel = &box(root, "cancel", {1600, 50}, {200, 200});
    ui.set_world_handler([this](pointer_phase p, const pointer_event& e) {
      // Indexed by the numeric value of pointer_phase, so this order has to match the order of the
      // enum.
      static const char* names[] = {"down", "up", "click", "begin_drag", "drag", "end_drag"};
      std::string s = std::string("world:") + names[int(p)];
      if (e.pointer_id) s += "#" + std::to_string(e.pointer_id);
      log.push_back(s);
    });
  }
  log_t log;
  object* launcher;
  object* cancel;
};

// The first move is about 5.8 pixels from the press and logs nothing. The next one crosses the
// threshold and gives begin_drag and drag together. The release over the cancel zone still goes to
// the launcher, as up and then end_drag, with no click.
TEST_F(ui_events, press_drag_release_stays_with_the_pressed_element) {
  press({175, 975});
  move({178, 970});  // inside the drag threshold: no drag yet
  move({600, 500});  // out over the field
  move({1700, 150}); // over the cancel zone
  EXPECT_TRUE(ui.is_under(ui.pointer_position(0), *cancel));
  release({1700, 150});
  EXPECT_EQ(log, (log_t{"launcher:down", "launcher:begin_drag", "launcher:drag", "launcher:drag", "launcher:up",
                        "launcher:end_drag"}));
}

// The launcher's pattern: the cancel zone appears while aiming, and the release asks the UI
// raycast whether it landed there.
class aiming : public component {
public:
  aiming(ui_system& ui, object& cancel, std::string& outcome) : ui_(ui), cancel_(cancel), outcome_(outcome) {}
  void on_drag(const pointer_event&) override { cancel_.set_active(true); }
  // The raycast has to come before the zone is hidden, because an inactive element cannot be hit
  // and each release would then count as a launch.
  void on_pointer_up(const pointer_event& e) override {
    outcome_ = ui_.is_under(e.position, cancel_) ? "cancelled" : "launched";
    cancel_.set_active(false);
  }

private:
  ui_system& ui_;
  object& cancel_;
  std::string& outcome_;
};

TEST_F(ui_events, a_release_over_the_cancel_zone_shown_during_the_drag) {
  std::string outcome;
  launcher->add<aiming>(ui, *cancel, outcome);
  cancel->set_active(false);
  // Each round starts with the zone hidden. It becomes active in the middle of the gesture with no
  // frame or explicit layout call before the release, and must still be found there. The first
  // round ends inside it and the second outside.
  for (glm::vec2 to : {glm::vec2(1700, 150), glm::vec2(900, 300)}) {
    press({175, 975});
    move({600, 500});
    move(to);
    release(to);
    EXPECT_FALSE(cancel->active_self());
    EXPECT_EQ(outcome, to.x > 1600 ? "cancelled" : "launched");
  }
}

// Three gestures run in turn: a release about 7 pixels away, which still clicks; a release off the
// element, which gives only up; and a drag that leaves and returns, where the click comes between
// up and end_drag.
TEST_F(ui_events, click_only_when_released_over_the_same_element) {
  press({175, 975});
  release({180, 980});
  press({175, 975});
  release({1000, 500});
  press({175, 975});
  move({1000, 500});
  move({175, 975});  // dragged away and back: still the same element under the release
  release({175, 975});
  EXPECT_EQ(log, (log_t{"launcher:down", "launcher:up", "launcher:click", "launcher:down", "launcher:up",
                        "launcher:down", "launcher:begin_drag", "launcher:drag", "launcher:drag", "launcher:up",
                        "launcher:click", "launcher:end_drag"}));
}

// The first gesture ends on the launcher and gives the world no click. The second is released 2
// pixels from its press, too little for a drag, so it ends in a click.
TEST_F(ui_events, a_press_over_no_element_goes_to_the_world_and_keeps_it) {
  press({1000, 500});
  move({190, 960});  // the camera drag passes over the launcher: the launcher hears nothing
  release({190, 960});
  press({1000, 500});
  release({1002, 500});
  EXPECT_EQ(log, (log_t{"world:down", "world:begin_drag", "world:drag", "world:up", "world:end_drag", "world:down",
                        "world:up", "world:click"}));
}

// The panel has no recorder, so an empty log means it swallowed both presses, the one over the
// field and the one over the launcher beneath it.
TEST_F(ui_events, a_plain_panel_blocks_the_world_and_canvas_groups_can_let_it_through) {
  auto& panel = create_panel(root, "pause");  // over the whole screen, launcher included
  press({1000, 500});
  release({1000, 500});
  press({175, 975});
  release({175, 975});
  EXPECT_TRUE(log.empty());

  auto& group = *panel.owner().get<canvas_group>();
  group.blocks_raycasts = false;
  group.alpha = 0.5f;
  press({1000, 500});
  release({1000, 500});
  press({175, 975});
  release({175, 975});
  EXPECT_EQ(log, (log_t{"world:down", "world:up", "world:click", "launcher:down", "launcher:up", "launcher:click"}));
  ui.build_draw_list();
  // The panel is the last thing drawn, and its own alpha of 0.6 is multiplied by the group's 0.5,
  // giving 0.3.
  EXPECT_FLOAT_EQ(ui.draw_list().back().color.w, 0.6f * 0.5f);
}

// The two fingers swap places, yet each one's events stay with whatever it pressed first. Neither
// is released where it began, so there is no click.
TEST_F(ui_events, each_pointer_has_its_own_capture) {
  press({175, 975}, 1);   // one finger on the launcher
  press({1000, 500}, 2);  // another on the field
  move({900, 400}, 1);
  move({175, 975}, 2);
  release({900, 400}, 1);
  release({175, 975}, 2);
  EXPECT_EQ(log, (log_t{"launcher:down#1", "world:down#2", "launcher:begin_drag#1", "launcher:drag#1",
                        "world:begin_drag#2", "world:drag#2", "launcher:up#1", "launcher:end_drag#1", "world:up#2",
                        "world:end_drag#2"}));
}

// Raw finger ids may be negative or too large for 32 bits, so they are mapped to the lowest free
// pointer id, starting at 1 here. The second finger keeps id 2 while id 1 is freed and taken
// again.
TEST_F(ui_events, fingers_become_small_pointer_ids_for_the_length_of_a_touch) {
  ui.feed_finger(-77, pointer_kind::down, {175, 975});
  ui.feed_finger(123456789012, pointer_kind::down, {1000, 500});
  ui.feed_finger(-77, pointer_kind::up, {175, 975});
  ui.feed_finger(5, pointer_kind::down, {175, 975});  // takes the id the first finger freed
  ui.feed_finger(5, pointer_kind::up, {175, 975});
  ui.feed_finger(42, pointer_kind::move, {175, 975});  // never went down: ignored
  EXPECT_EQ(log, (log_t{"launcher:down#1", "world:down#2", "launcher:up#1", "launcher:click#1", "launcher:down#1",
                        "launcher:up#1", "launcher:click#1"}));
  EXPECT_TRUE(ui.pointer_down(2));
}

// Once the captured element is gone, the rest of the gesture goes to nobody. It must not fall
// through to the world, which would otherwise log a drag or an up.
TEST_F(ui_events, a_destroyed_capture_ends_the_gesture_quietly) {
  press({175, 975});
  w.destroy(*launcher);
  move({600, 500});
  release({600, 500});
  EXPECT_EQ(log, (log_t{"launcher:down"}));
  EXPECT_FALSE(ui.pointer_down(0));
}

// b is placed relative to its parent a and covers 50 to 250 on both axes, while c covers 100 to
// 400. The point (150, 150) is therefore inside all three.
TEST_F(ui_events, raycast_is_topmost_first_and_skips_what_cannot_be_hit) {
  object& a = box(root, "a", {0, 0}, {300, 300});
  object& b = box(a, "b", {50, 50}, {200, 200});
  object& c = box(root, "c", {100, 100}, {300, 300});
  auto names = [&](glm::vec2 p) {
    std::vector<std::string> out;
    for (object* o : ui.raycast(p)) out.push_back(o->name);
    return out;
  };
  using v = std::vector<std::string>;
  EXPECT_EQ(names({150, 150}), (v{"c", "b", "a"}));  // later siblings on top, children over parents
  EXPECT_EQ(names({20, 20}), (v{"a"}));
  EXPECT_EQ(names({350, 350}), (v{"c"}));
  EXPECT_EQ(names({1000, 1000}), (v{}));

  c.get<ui_image>()->raycast_target = false;
  EXPECT_EQ(names({150, 150}), (v{"b", "a"}));
  b.set_active(false);
  EXPECT_EQ(names({150, 150}), (v{"a"}));
  b.set_active(true);
  // b is active again by now, so the empty result shows that the group on a covers its children as
  // well as a itself.
  a.add<canvas_group>().blocks_raycasts = false;
  EXPECT_EQ(names({150, 150}), (v{}));
}

// The sort number decides, not the order of creation: the background is created last but goes
// beneath. It holds no elements, so the three hits are the dialog, the picture and the launcher.
TEST_F(ui_events, later_canvases_are_on_top) {
  object& overlay = ui.create_canvas("overlay", 10);
  box(overlay, "dialog", {100, 900}, {150, 150});
  ui.create_canvas("background", -5);
  const auto hits = ui.raycast({175, 975});
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0]->name, "dialog");
  EXPECT_EQ(hits[1]->name, "pic");
}

TEST_F(ui_events, buttons_click_only_while_interactable) {
  int clicks = 0;
  auto& b = create_button(root, "btn", "شروع");
  b.on_click = [&] { ++clicks; };
  const glm::vec2 at{960, 540};
  press(at);
  EXPECT_TRUE(b.pressed());
  release(at);
  EXPECT_FALSE(b.pressed());
  EXPECT_EQ(clicks, 1);  // the label under the pointer hands the press to its button

  b.interactable = false;
  press(at);
  release(at);
  EXPECT_EQ(clicks, 1);

  b.interactable = true;
  // The button's own flag is true again here. The group on the root is what turns it off, so
  // is_interactable has to look at the ancestors too.
  root.add<canvas_group>().interactable = false;
  press(at);
  release(at);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(b.is_interactable());
  EXPECT_TRUE(log.empty());  // a non-interactable button still keeps the press from the world
}

// The widget sits at the screen centre by default, which is why the presses go to (960, 540). Two
// clicks bring it back to off, and the third, made while it is not interactable, must leave it
// there.
TEST_F(ui_events, toggle_flips_on_click_and_shows_its_mark) {
  std::vector<bool> seen;
  auto& t = create_toggle(root, "sound");
  t.on_value_changed = [&](bool on) { seen.push_back(on); };
  object& mark = *t.checkmark.get();
  EXPECT_FALSE(mark.active_self());
  press({960, 540});
  release({960, 540});
  EXPECT_TRUE(t.is_on());
  EXPECT_TRUE(mark.active_self());
  press({960, 540});
  release({960, 540});
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  t.interactable = false;
  press({960, 540});
  release({960, 540});
  EXPECT_FALSE(t.is_on());
}

TEST_F(ui_events, slider_follows_press_and_drag_within_its_range) {
  // 400 units wide from x = 760 to 1160.
  auto& s = create_slider(root, "volume", 0.f, 10.f, 5.f);
  std::vector<float> seen;
  s.on_value_changed = [&](float v) { seen.push_back(v); };
  // The press alone sets the value: (860 - 760) / 400 is a quarter of the way along, or 2.5 out of
  // 10. The release adds no further change, so three values are seen.
  press({860, 540});
  EXPECT_FLOAT_EQ(s.value(), 2.5f);
  move({1060, 540});
  EXPECT_FLOAT_EQ(s.value(), 7.5f);
  move({1500, 540});  // past the end: clamped
  EXPECT_FLOAT_EQ(s.value(), 10.f);
  release({1500, 540});
  EXPECT_EQ(seen, (std::vector<float>{2.5f, 7.5f, 10.f}));

  ui.layout();
  const ui_rect fill = s.fill.get()->get<rect_transform>()->screen_rect();
  EXPECT_FLOAT_EQ(fill.width(), 400.f);
  // 2 out of 10 is a fifth of 400, so the fill is 80 wide and the handle's centre is at 760 + 80 =
  // 840. The rectangles follow the value only after a layout.
  s.set_value(2.f);
  ui.layout();
  EXPECT_FLOAT_EQ(s.fill.get()->get<rect_transform>()->screen_rect().width(), 80.f);
  EXPECT_FLOAT_EQ(s.handle_object.get()->get<rect_transform>()->screen_rect().center().x, 840.f);

  // Measured from the right, (1160 - 860) / 400 gives 7.5, which whole_numbers rounds to 8.
  s.whole_numbers = true;
  s.direction = slider_direction::right_to_left;
  press({860, 540});  // a quarter from the left is three quarters from the right
  release({860, 540});
  EXPECT_FLOAT_EQ(s.value(), 8.f);
}

TEST_F(ui_events, a_drag_on_a_card_scrolls_its_list_instead) {
  auto& list = create_scroll_list(root, "cards", true, {400.f, 300.f});
  int clicks = 0;
  for (int i = 0; i < 6; ++i) {
    auto& card = create_button(*list.content.get(), "card" + std::to_string(i), "", {400.f, 100.f});
    card.on_click = [&] { ++clicks; };
  }
  ui.layout();
  const glm::vec2 top_card = ui.find_element("card0")->get<rect_transform>()->screen_rect().center();
  press(top_card);
  release(top_card);
  EXPECT_EQ(clicks, 1);

  // The finger goes from 200 to 50 below the first card's centre. The list moves by the full 150,
  // so the distance covered before the drag was recognised is not lost.
  press(top_card + glm::vec2(0, 200));
  move(top_card + glm::vec2(0, 150));
  move(top_card + glm::vec2(0, 50));
  release(top_card + glm::vec2(0, 50));
  EXPECT_EQ(clicks, 1);  // the finger slid: a scroll, not a tap
  EXPECT_FLOAT_EQ(list.position(), 150.f);

  // A launcher-like component inside a list keeps its drag.
  launcher->set_parent(list.content.get(), false);
  launcher->get<rect_transform>()->set_size_delta({400.f, 100.f});
  launcher->add<drag_marker>();
  ui.layout();
  // Six cards and the launcher, each 100 high, make 700 units in a 300 unit viewport, so the
  // position is clamped to 400. The layout that follows is needed before the launcher's screen
  // rectangle can be used as a press target.
  list.set_position(1000.f);  // scrolled to the end, where the launcher is
  ASSERT_FLOAT_EQ(list.position(), 400.f);
  ui.layout();
  const glm::vec2 at = launcher->get<rect_transform>()->screen_rect().center();
  press(at);
  move(at + glm::vec2(0, -100));
  release(at + glm::vec2(0, -100));
  EXPECT_EQ(log, (log_t{"launcher:down", "launcher:begin_drag", "launcher:drag", "launcher:up", "launcher:end_drag"}));
  EXPECT_FLOAT_EQ(list.position(), 400.f);
}

}  // namespace
}  // namespace engine::test
