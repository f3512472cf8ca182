/*
 * Checks how UI text turns into glyph quads: alignment, size, colour runs, wrapping and the case
 * with no fonts. Each test creates one label under the fixture's root canvas, changes its fields
 * directly, then rebuilds the draw list and measures the quads that come from atlas pages. Fonts
 * are loaded before each test, and a machine without them skips the tests instead of failing them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "engine/text/font_set.hpp"
#include "tests/engine/ui/ui_fixture.hpp"

namespace engine::test {
namespace {

class ui_text_test : public ui_test {
protected:
  void SetUp() override {
    if (auto why = fonts_.load(ui); !why.empty()) GTEST_SKIP() << why;
  }

  ui_text& label(std::string text, float size, glm::vec2 box_size = {800.f, 100.f}) {
    auto& t = create_text(root, "msg", std::move(text), size, box_size);
    return t;
  }
  // Rebuilds the draw list on each call, so a field changed on the label since the last call shows
  // in the result.
  std::vector<ui_quad> glyphs() {
    ui.build_draw_list();
    std::vector<ui_quad> out;
    for (const auto& q : ui.draw_list())
      if (q.source == quad_source::atlas_page) out.push_back(q);
    return out;
  }
  static ui_rect extent(const std::vector<ui_quad>& qs) {
    // Starts inside out so the first quad sets both corners; with no quads it stays inverted, min
    // 1e9 and max -1e9.
    ui_rect r{glm::vec2(1e9f), glm::vec2(-1e9f)};
    for (const auto& q : qs) r.min = glm::min(r.min, q.rect.min), r.max = glm::max(r.max, q.rect.max);
    return r;
  }

  ui_fonts fonts_;
};

TEST_F(ui_text_test, persian_text_is_right_aligned_glyphs_inside_its_box) {
  auto& t = label("تعداد کافی نیست به فروشگاه مراجعه کنید", 32.f);
  const auto qs = glyphs();
  ASSERT_GT(qs.size(), 20u);
  const ui_rect box = t.owner().get<rect_transform>()->screen_rect();
  const ui_rect ink = extent(qs);
  EXPECT_NEAR(ink.max.x, box.max.x, 4.f);  // start of a right-to-left line is the right edge
  EXPECT_GT(ink.min.x, box.min.x);
  EXPECT_GT(ink.min.y, box.min.y);
  EXPECT_LT(ink.max.y, box.max.y);
  for (const auto& q : qs) EXPECT_LT(q.texture, ui.atlas().page_count());
}

TEST_F(ui_text_test, size_changes_every_frame_and_follows_the_canvas_scale) {
  auto& t = label("پیام", 12.f);
  t.align = text_align::left;
  const float w12 = extent(glyphs()).width();
  t.font_size = 32.f;
  const float w32 = extent(glyphs()).width();
  EXPECT_NEAR(w32 / w12, 32.f / 12.f, 0.05f * 32.f / 12.f);
  t.font_size = 20.5f;
  const float w20 = extent(glyphs()).width();
  // Half the 1920x1080 reference size, so the canvas scale is 0.5 and the same 20.5 text should
  // come out half as wide.
  ui.set_screen_size({960, 540});
  EXPECT_NEAR(extent(glyphs()).width(), w20 / 2.f, 0.05f * w20);
}

TEST_F(ui_text_test, colour_runs_and_element_colour) {
  auto& t = label("<color=#ff0000>سلام</color> دنیا", 32.f);
  t.color = {0.f, 0.f, 1.f, 0.5f};
  std::set<std::tuple<float, float, float>> colours;
  for (const auto& q : glyphs()) {
    colours.insert({q.color.x, q.color.y, q.color.z});
    // The tag replaces only red, green and blue; alpha still comes from the element, in the tagged
    // word too.
    EXPECT_FLOAT_EQ(q.color.w, 0.5f);
  }
  EXPECT_EQ(colours, (std::set<std::tuple<float, float, float>>{{1.f, 0.f, 0.f}, {0.f, 0.f, 1.f}}));
  EXPECT_EQ(t.logical_text(), "سلام دنیا");
}

TEST_F(ui_text_test, wrapping_keeps_lines_inside_the_box) {
  auto& t = label("بایستی مرحله ی قبلتر را با پیروزی تمام کنید", 32.f, {260.f, 300.f});
  // Must be measured before wrap is set, as the single-line height to compare with.
  const float one_line = extent(glyphs()).height();
  t.wrap = true;
  const auto qs = glyphs();
  const ui_rect box = t.owner().get<rect_transform>()->screen_rect();
  const ui_rect ink = extent(qs);
  EXPECT_GT(ink.height(), 2.f * one_line);
  EXPECT_GE(ink.min.x, box.min.x - 2.f);
  EXPECT_LE(ink.max.x, box.max.x + 2.f);
}

TEST_F(ui_text_test, without_fonts_text_draws_nothing_but_keeps_its_string) {
  auto& t = label("لغو شد", 24.f);
  ui.set_fonts(nullptr);
  EXPECT_TRUE(glyphs().empty());
  EXPECT_EQ(t.logical_text(), "لغو شد");
}

}  // namespace
}  // namespace engine::test
