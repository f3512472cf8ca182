/*
 * Checks how anchors, offsets and pivots become rectangles, how the canvas scale follows the
 * screen size, and what a layout pass does with nested elements, lists and scrolling. The first
 * tests call the resolving functions directly and need no canvas. Those on ui_test build elements,
 * change them and run a layout or a frame before reading screen rectangles, since these are
 * refreshed there and not by the setters. The last one covers the draw list when nothing draws the
 * screen.
 */
#include <gtest/gtest.h>

#include "tests/engine/ui/ui_fixture.hpp"

namespace engine::test {
namespace {

// Takes the position and size that the tests are written in, while ui_rect itself stores two
// corners.
void expect_rect(const ui_rect& r, glm::vec4 xywh) {
  EXPECT_NEAR(r.min.x, xywh.x, 1e-3f);
  EXPECT_NEAR(r.min.y, xywh.y, 1e-3f);
  EXPECT_NEAR(r.width(), xywh.z, 1e-3f);
  EXPECT_NEAR(r.height(), xywh.w, 1e-3f);
}

// Anchors are fractions of the parent and offsets are added to the points they give. In the case
// with margins the left edge is 100 + 0 + 10 = 110 and the right edge 100 + 400 - 30 = 470, so the
// width is 360.
struct anchor_case {
  const char* what;
  glm::vec2 anchor_min, anchor_max, offset_min, offset_max;
  glm::vec4 expected;  // x, y, w, h inside a parent at (100, 50) of 400 x 200
};

TEST(rect_transform_resolve, anchors_and_offsets) {
  const ui_rect parent{{100.f, 50.f}, {500.f, 250.f}};
  const anchor_case cases[] = {
      {"stretched, no margins", {0, 0}, {1, 1}, {0, 0}, {0, 0}, {100, 50, 400, 200}},
      {"stretched with margins", {0, 0}, {1, 1}, {10, 20}, {-30, -40}, {110, 70, 360, 140}},
      {"top-left corner", {0, 0}, {0, 0}, {5, 5}, {65, 45}, {105, 55, 60, 40}},
      {"bottom-right corner", {1, 1}, {1, 1}, {-60, -40}, {0, 0}, {440, 210, 60, 40}},
      {"centre point", {0.5f, 0.5f}, {0.5f, 0.5f}, {-50, -25}, {50, 25}, {250, 125, 100, 50}},
      {"stretched across the top", {0, 0}, {1, 0}, {0, 0}, {0, 30}, {100, 50, 400, 30}},
      {"health bar fill at 25%", {0, 0}, {0.25f, 1}, {0, 0}, {0, 0}, {100, 50, 100, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    world w;
    object& o = w.create("e");
    auto& rt = o.add<rect_transform>();
    rt.set_anchors(c.anchor_min, c.anchor_max);
    rt.offset_min = c.offset_min;
    rt.offset_max = c.offset_max;
    expect_rect(rect_transform::resolve(parent, rt), c.expected);
  }
}

// The anchor is the parent's centre, (500, 250), and the pivot is the point of the element that
// sits on it. With a pivot of 0.5 a 200 x 100 element starts at (500 - 100, 250 - 50).
TEST(rect_transform_resolve, pivot_places_the_anchored_position) {
  world w;
  auto& rt = w.create("e").add<rect_transform>();
  const ui_rect parent{{0.f, 0.f}, {1000.f, 500.f}};
  struct {
    glm::vec2 pivot;
    glm::vec4 expected;
  } cases[] = {{{0.f, 0.f}, {500, 250, 200, 100}}, {{0.5f, 0.5f}, {400, 200, 200, 100}}, {{1.f, 1.f}, {300, 150, 200, 100}}};
  for (const auto& c : cases) {
    rt.place({0.5f, 0.5f}, c.pivot, {0.f, 0.f}, {200.f, 100.f});
    expect_rect(rect_transform::resolve(parent, rt), c.expected);
    EXPECT_EQ(rt.anchored_position(), glm::vec2(0.f));
    // Resizing keeps the pivot where it is.
    rt.set_size_delta({100.f, 50.f});
    const ui_rect r = rect_transform::resolve(parent, rt);
    // Finds the pivot on the resized rectangle, which must still be on the anchor at (500, 250).
    EXPECT_NEAR(r.min.x + c.pivot.x * r.width(), 500.f, 1e-3f);
    EXPECT_NEAR(r.min.y + c.pivot.y * r.height(), 250.f, 1e-3f);
    rt.set_anchored_position({20.f, -10.f});
    EXPECT_NEAR(rect_transform::resolve(parent, rt).min.x - r.min.x, 20.f, 1e-3f);
  }
}

// A match of 0 follows the width and 1 the height, both against 1920 x 1080. The 2340 wide screen
// therefore gives 1 by height and about 1.22 by width.
TEST(canvas_scale, follows_width_height_or_a_blend) {
  struct {
    glm::vec2 screen;
    float match;
    float expected;
  } cases[] = {
      {{1920, 1080}, 1.f, 1.f},  {{1280, 720}, 0.f, 2.f / 3.f}, {{1280, 720}, 1.f, 2.f / 3.f},
      {{2340, 1080}, 1.f, 1.f},  {{2340, 1080}, 0.f, 2340.f / 1920.f},
      {{3840, 1080}, 0.5f, std::sqrt(2.f)},  // logarithmic: halfway between 2 and 1
      {{0, 0}, 1.f, 1.f},        // a minimised window must not divide by zero
  };
  for (const auto& c : cases) EXPECT_NEAR(canvas_scale(c.screen, k_reference_resolution, c.match), c.expected, 1e-5f);
}

TEST_F(ui_test, layout_scales_canvas_units_to_screen_pixels) {
  ui.set_screen_size({2340, 1080});  // a wide phone: the height matches, the width grows
  object& corner = box(root, "corner", {0, 0}, {200, 100});
  corner.get<rect_transform>()->place({1.f, 1.f}, {1.f, 1.f}, {-20.f, -20.f}, {200.f, 100.f});
  ui.layout();
  // The margin of 20 and the element's own size are both taken from the far corner: 2340 - 20 -
  // 200 = 2120 across and 1080 - 20 - 100 = 960 down.
  expect_rect(corner.get<rect_transform>()->screen_rect(), {2340 - 220, 1080 - 120, 200, 100});

  ui.set_screen_size({960, 540});
  ui.layout();
  // At half scale the canvas is 1920 x 1080 units again. The corner is worked out in those units
  // first, and then position and size are both halved.
  expect_rect(corner.get<rect_transform>()->screen_rect(), {(1920 - 220) / 2.f, (1080 - 120) / 2.f, 100, 50});
  EXPECT_FLOAT_EQ(corner.get<rect_transform>()->canvas_scale(), 0.5f);
}

TEST_F(ui_test, nested_stretch_follows_the_parent_and_inactive_subtrees_are_skipped) {
  object& panel = box(root, "panel", {100, 100}, {400, 300});
  auto& inner = create_image(panel, "inner");
  // The margins are left, top, right and bottom, so the width is 400 - 10 - 30 = 360 and the
  // height 300 - 20 - 40 = 240.
  inner.owner().get<rect_transform>()->stretch(10, 20, 30, 40);
  ui.layout();
  expect_rect(inner.owner().get<rect_transform>()->screen_rect(), {110, 120, 360, 240});

  panel.get<rect_transform>()->offset_max += glm::vec2(100.f, 0.f);  // widen the panel
  ui.layout();
  expect_rect(inner.owner().get<rect_transform>()->screen_rect(), {110, 120, 460, 240});

  // Only the panel is switched off, yet its child must vanish from the draw list too.
  panel.set_active(false);
  ui.build_draw_list();
  EXPECT_EQ(ui.draw_list().size(), 0u);
}

TEST_F(ui_test, list_layout_stacks_and_scroll_list_clamps_and_clips) {
  auto& list = create_scroll_list(root, "list", true, {400.f, 300.f});
  list.owner().get<rect_transform>()->place({0.f, 0.f}, {0.f, 0.f}, {0.f, 0.f}, {400.f, 300.f});
  object& content = *list.content.get();
  content.get<list_layout>()->spacing = 10.f;
  for (int i = 0; i < 5; ++i) create_image(content, "item" + std::to_string(i), {400.f, 100.f});
  ui.layout();
  // 5 x 100 + 4 x 10 = 540 units of content in a 300 unit viewport.
  EXPECT_FLOAT_EQ(content.get<rect_transform>()->size_delta().y, 540.f);
  EXPECT_FLOAT_EQ(list.max_position(), 240.f);
  // Each item takes 100 units plus 10 of spacing, so the third starts at 220.
  expect_rect(content.children()[2]->get<rect_transform>()->screen_rect(), {0, 220, 400, 100});

  list.set_position(1000.f);
  EXPECT_FLOAT_EQ(list.position(), 240.f);
  ui.layout();
  // The fifth item starts at 440 in the content, and scrolling by 240 brings it to 200, flush with
  // the bottom of the viewport.
  expect_rect(content.children()[4]->get<rect_transform>()->screen_rect(), {0, 200, 400, 100});

  // The first item has scrolled out above the viewport: not drawn, not hit.
  ui.build_draw_list();
  for (const auto& q : ui.draw_list()) EXPECT_NE(q.element, content.children()[0]);
  EXPECT_TRUE(ui.draw_list().back().clipped);
  const auto hits = ui.raycast({200.f, 250.f});
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits.front()->name, "item4");

  ui.feed_scroll({200.f, 250.f}, {0.f, 1.f});  // the wheel turned up goes back towards the top
  EXPECT_FLOAT_EQ(list.position(), 240.f - ui.scroll_step);
  ui.feed_scroll({1000.f, 250.f}, {0.f, 1.f});  // not over the list
  EXPECT_FLOAT_EQ(list.position(), 240.f - ui.scroll_step);
}

TEST_F(ui_test, horizontal_lists_start_at_the_right_and_follow_the_finger) {
  auto& list = create_scroll_list(root, "slots", false, {300.f, 100.f});
  list.owner().get<rect_transform>()->place({0.f, 0.f}, {0.f, 0.f}, {1000.f, 0.f}, {300.f, 100.f});
  for (int i = 0; i < 4; ++i) create_image(*list.content.get(), "slot" + std::to_string(i), {100.f, 100.f});
  ui.layout();
  auto slot = [&](int i) { return list.content.get()->children()[size_t(i)]->get<rect_transform>()->screen_rect(); };
  // The viewport runs from 1000 to 1300 and the first slot ends at its right edge. Four slots need
  // 400 units, so the last one starts at 900, outside the view.
  expect_rect(slot(0), {1200, 0, 100, 100});
  expect_rect(slot(3), {900, 0, 100, 100});  // hidden past the left edge until scrolled
  ui.feed_pointer(0, pointer_kind::down, {1150, 50});
  ui.feed_pointer(0, pointer_kind::move, {1300, 50});  // pulled right by 150; only 100 is there to show
  ui.feed_pointer(0, pointer_kind::up, {1300, 50});
  // The content is 400 wide in a 300 wide view, so the position stops at 100 and the last slot
  // lands on the view's left edge.
  EXPECT_FLOAT_EQ(list.position(), 100.f);
  ui.layout();
  expect_rect(slot(3), {1000, 0, 100, 100});
}

// With nothing drawing the screen the frame still lays out (steps and game code read the
// rectangles between frames) but leaves the draw list alone; asking for one still builds it.
TEST_F(ui_test, an_undrawn_screen_is_laid_out_each_frame_and_drawn_only_on_request) {
  object& b = box(root, "b", {10.f, 20.f}, {100.f, 50.f});
  w.frame(1.0 / 60.0);
  ASSERT_EQ(ui.draw_list().size(), 1u) << "drawn by default";

  ui.set_screen_drawn(false);
  b.get<rect_transform>()->place({0.f, 0.f}, {0.f, 0.f}, {30.f, 40.f}, {100.f, 50.f});
  // The new element makes a stale draw list easy to tell from a rebuilt one: the old list holds
  // one quad, a fresh one two.
  box(root, "c", {200.f, 20.f}, {10.f, 10.f});
  w.frame(1.0 / 60.0);
  expect_rect(b.get<rect_transform>()->screen_rect(), {30, 40, 100, 50});
  EXPECT_EQ(ui.draw_list().size(), 1u) << "the old list, not rebuilt";

  ui.build_draw_list();
  EXPECT_EQ(ui.draw_list().size(), 2u);
}

}  // namespace
}  // namespace engine::test
