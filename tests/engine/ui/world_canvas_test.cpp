#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/ui/world_canvas.hpp"
#include "tests/engine/ui/ui_fixture.hpp"

namespace engine::test {
namespace {

void expect_near(glm::vec3 a, glm::vec3 b, const std::string& what) {
  EXPECT_NEAR(glm::distance(a, b), 0.f, 1e-4f) << what << ": (" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                               << b.x << ", " << b.y << ", " << b.z << ")";
}

// Where a world point lands on a 1280x720 screen for a camera at `eye` looking at `target`
// with world up, as the renderer's camera would draw it (x grows to the right).
glm::vec2 project(glm::vec3 p, glm::vec3 eye, glm::vec3 target) {
  const glm::mat4 view = glm::lookAt(eye, target, glm::vec3(0, 1, 0));
  const glm::mat4 proj = glm::perspective(glm::radians(50.f), 1280.f / 720.f, 0.3f, 1000.f);
  const glm::vec4 c = proj * view * glm::vec4(p, 1.f);
  return {(c.x / c.w * 0.5f + 0.5f) * 1280.f, (0.5f - c.y / c.w * 0.5f) * 720.f};
}

const ui_world_canvas* built(const ui_system& ui, const object& canvas_object) {
  for (const auto& wc : ui.world_list())
    if (wc.canvas == &canvas_object) return &wc;
  return nullptr;
}

class world_canvas_test : public ui_test {
protected:
  world_canvas_test() {
    // A screen that is not the reference size, so screen canvases scale and world ones must not.
    ui.set_screen_size({1280, 720});
    owner = &w.create("tank");
    owner->local_position = {1.f, 2.f, 3.f};
  }
  object* owner = nullptr;
};

TEST_F(world_canvas_test, lays_out_in_its_own_canvas_units_while_screen_canvases_scale) {
  object& bar = create_world_canvas(*owner, "bar", {200.f, 40.f}, 0.01f, {0.f, 3.f, 0.f});
  object& left = box(bar, "left", {10.f, 5.f}, {50.f, 30.f});
  auto& fill = create_image(bar, "fill");
  fill.owner().get<rect_transform>()->stretch(4, 4, 4, 4);
  object& screen_box = box(root, "screen_box", {10.f, 5.f}, {50.f, 30.f});
  ui.layout();

  const ui_rect expected_left{{10.f, 5.f}, {60.f, 35.f}};
  EXPECT_EQ(left.get<rect_transform>()->canvas_rect(), expected_left);
  EXPECT_EQ(left.get<rect_transform>()->screen_rect(), expected_left);  // its canvas is its screen
  EXPECT_EQ(fill.owner().get<rect_transform>()->canvas_rect(), (ui_rect{{4.f, 4.f}, {196.f, 36.f}}));
  EXPECT_FLOAT_EQ(left.get<rect_transform>()->canvas_scale(), 1.f);
  EXPECT_FLOAT_EQ(screen_box.get<rect_transform>()->screen_rect().min.x, 10.f * 720.f / 1080.f);
  // The world canvas is not part of the screen's draw list.
  ui.build_draw_list();
  for (const ui_quad& q : ui.draw_list()) EXPECT_NE(q.element, &left);
}

TEST_F(world_canvas_test, corners_follow_the_canvas_object_turned_and_mirrored) {
  // Canvas right is the object's -X (its own right, as a camera object sees it); the canvas's
  // left edge is 1 world unit (100 units at 0.01) on the object's +X side of its pivot.
  struct turn {
    const char* name;
    glm::quat rotation;
    glm::vec3 scale;
    glm::vec3 top_left, bottom_right;  // of the element from canvas (0,0) to (50,40)
  };
  const turn cases[] = {
      {"plain", glm::quat(1, 0, 0, 0), {1, 1, 1}, {2.f, 5.2f, 3.f}, {1.5f, 4.8f, 3.f}},
      {"quarter turn about up", glm::angleAxis(glm::half_pi<float>(), glm::vec3(0, 1, 0)), {1, 1, 1},
       {1.f, 5.2f, 2.f}, {1.f, 4.8f, 2.5f}},
      {"x scale -1", glm::quat(1, 0, 0, 0), {-1, 1, 1}, {0.f, 5.2f, 3.f}, {0.5f, 4.8f, 3.f}},
      {"doubled", glm::quat(1, 0, 0, 0), {2, 2, 2}, {1.f, 2.f + 2.f * 1.6f, 3.f}, {2.f, 2.f + 2.f * 1.4f, 3.f}},
  };
  for (const turn& t : cases) {
    object& bar = create_world_canvas(*owner, t.name, {200.f, 40.f}, 0.01f, {0.f, 3.f, 0.f});
    bar.set_rotation(t.rotation);
    bar.local_scale = t.scale;
    const canvas_plane p = plane_of(*bar.get<canvas>());
    if (t.scale.x == 2) {
      // The offset above the owner is the canvas's own position, so doubling the canvas alone
      // moves only its corners.
      expect_near(p.to_world({0, 0}), glm::vec3(1.f + 2.f, 5.f + 0.4f, 3.f), std::string(t.name) + " top left");
      expect_near(p.to_world({50, 40}), glm::vec3(1.f + 1.f, 5.f - 0.4f, 3.f), std::string(t.name) + " bottom right");
    } else {
      expect_near(p.to_world({0, 0}), t.top_left, std::string(t.name) + " top left");
      expect_near(p.to_world({50, 40}), t.bottom_right, std::string(t.name) + " bottom right");
    }
    bar.set_active(false);
  }
}

TEST_F(world_canvas_test, built_triangles_are_the_canvas_rectangles_on_the_drawn_plane) {
  object& bar = create_world_canvas(*owner, "bar", {200.f, 40.f}, 0.01f, {0.f, 3.f, 0.f});
  auto& img = create_image(bar, "piece");
  img.owner().get<rect_transform>()->place({0, 0}, {0, 0}, {0, 0}, {50, 40});
  img.texture = 7;
  for (glm::vec3 eye : {glm::vec3(1, 5, -20), glm::vec3(1, 5, 20)}) {
    ui.build_world_list(eye);
    const ui_world_canvas* wc = built(ui, bar);
    ASSERT_TRUE(wc);
    EXPECT_EQ(wc->plane.flipped, eye.z > 0);  // the designed face looks along -Z, toward +Z
    ASSERT_EQ(wc->batches.size(), 1u);
    EXPECT_EQ(wc->batches[0].texture, 7u);
    EXPECT_EQ(wc->batches[0].source, quad_source::texture);
    ASSERT_EQ(wc->vertices.size(), 6u);
    std::vector<ui_vertex> flat;
    quad_triangles(wc->quads[0], flat);
    for (size_t i = 0; i < flat.size(); ++i) {
      expect_near(wc->vertices[i].position, wc->plane.to_world(flat[i].position), "vertex");
      EXPECT_EQ(wc->vertices[i].uv, flat[i].uv);
    }
  }
}

// The readability rule, checked with real Persian glyphs projected through a camera.
class world_text_test : public world_canvas_test {
protected:
  void SetUp() override {
    if (auto why = fonts_.load(ui); !why.empty()) GTEST_SKIP() << why;
  }
  ui_fonts fonts_;
};

TEST_F(world_text_test, a_label_reads_right_to_left_unmirrored_from_any_side) {
  const std::string word = "امتیاز";
  // The same word on the screen, at the same pixel size so it uses the same glyph pictures:
  // the glyph of its first letter is the rightmost one.
  ui.set_screen_size({1920, 1080});
  auto& flat = create_text(root, "flat", word, 40.f, {400.f, 80.f});
  flat.align = text_align::center;
  ui.build_draw_list();
  std::vector<ui_quad> screen_glyphs;
  for (const ui_quad& q : ui.draw_list())
    if (q.source == quad_source::atlas_page) screen_glyphs.push_back(q);
  ASSERT_GE(screen_glyphs.size(), 4u);
  auto by_x = [](const ui_quad& a, const ui_quad& b) { return a.rect.center().x < b.rect.center().x; };
  const uv_rect first_letter = std::max_element(screen_glyphs.begin(), screen_glyphs.end(), by_x)->uv;
  const uv_rect last_letter = std::min_element(screen_glyphs.begin(), screen_glyphs.end(), by_x)->uv;

  struct view {
    const char* name;
    bool look_at_camera;  // the game's way: +Z at the camera every half second
    float x_scale;
    float yaw_degrees;  // otherwise turned this much about up
    glm::vec3 eye;
  };
  const view views[] = {
      {"turned to the camera with x scale -1", true, -1.f, 0, {6, 9, -14}},
      {"turned to the camera without the -1", true, 1.f, 0, {6, 9, -14}},
      {"seen from its designed side", false, 1.f, 0, {0, 6, -12}},
      {"seen from its back", false, 1.f, 0, {0, 6, 12}},
      {"mirrored and seen from its back", false, -1.f, 0, {0, 6, 12}},
      {"turned and seen at a slant", false, 1.f, 140, {-9, 7, 5}},
      {"turned, mirrored, at a slant", false, -1.f, 140, {-9, 7, 5}},
  };
  for (const view& v : views) {
    SCOPED_TRACE(v.name);
    object& c = create_world_canvas(*owner, v.name, {400.f, 80.f}, 0.01f, {0.f, 3.f, 0.f});
    auto& t = create_text(c, "text", word, 40.f, {400.f, 80.f});
    t.owner().get<rect_transform>()->stretch();
    t.align = text_align::center;
    if (v.look_at_camera)
      c.look_at(v.eye);
    else
      c.set_rotation(glm::angleAxis(glm::radians(v.yaw_degrees), glm::vec3(0, 1, 0)));
    c.local_scale.x = v.x_scale;

    ui.build_world_list(v.eye);
    const ui_world_canvas* wc = built(ui, c);
    ASSERT_TRUE(wc);
    const glm::vec3 at = c.position();
    float first_x = 0, last_x = 0;
    int found = 0;
    for (const ui_world_batch& b : wc->batches) ASSERT_EQ(b.source, quad_source::atlas_page);
    // Glyphs are never cut by a fill, so quad i is vertices 6i..6i+5.
    ASSERT_EQ(wc->vertices.size(), wc->quads.size() * 6);
    for (size_t i = 0; i < wc->quads.size(); ++i) {
      // Each glyph's own picture is not mirrored: its u grows to the right on the screen.
      const ui_world_vertex* g = &wc->vertices[i * 6];
      const auto lo = std::min_element(g, g + 6, [](auto& a, auto& b) { return a.uv.x < b.uv.x; });
      const auto hi = std::max_element(g, g + 6, [](auto& a, auto& b) { return a.uv.x < b.uv.x; });
      EXPECT_LT(project(lo->position, v.eye, at).x, project(hi->position, v.eye, at).x);
      glm::vec3 centre(0.f);
      for (int k = 0; k < 6; ++k) centre += g[k].position / 6.f;
      const uv_rect& uv = wc->quads[i].uv;
      auto same = [&](const uv_rect& o) { return uv.u0 == o.u0 && uv.v0 == o.v0 && uv.u1 == o.u1 && uv.v1 == o.v1; };
      if (same(first_letter)) first_x = project(centre, v.eye, at).x, ++found;
      if (same(last_letter)) last_x = project(centre, v.eye, at).x, ++found;
    }
    ASSERT_EQ(found, 2);
    EXPECT_GT(first_x, last_x);  // right to left on the screen
    c.set_active(false);
  }
}

TEST_F(world_text_test, a_score_label_growing_a_tenth_a_step_scales_without_new_glyph_pictures) {
  auto& score = create_world_label(*owner, "score", "+۲۵۰", 40.f, {300.f, 110.f}, 0.02f, {0.f, 4.f, 0.f});
  const glm::vec3 eye{0, 8, -20};
  auto width = [&] {
    const ui_world_canvas* wc = built(ui, *score.owner().parent());
    float lo = 1e9f, hi = -1e9f;
    for (const ui_quad& q : wc->quads) lo = std::min(lo, q.rect.min.x), hi = std::max(hi, q.rect.max.x);
    return hi - lo;
  };
  ui.build_world_list(eye);
  const size_t glyphs = ui.atlas().glyph_count();
  const float w40 = width();
  for (int step = 0; step < 40; ++step) {
    score.font_size += 0.1f;
    ui.build_world_list(eye);
    ASSERT_EQ(ui.atlas().glyph_count(), glyphs) << "step " << step;
  }
  EXPECT_NEAR(width() / w40, 44.f / 40.f, 0.01f);
}

TEST_F(world_canvas_test, a_bar_fills_from_the_viewers_left_whichever_side_is_seen) {
  object& bar = create_world_bar(*owner, "health", {200.f, 20.f}, 0.01f, {0.f, 3.f, 0.f});
  set_world_bar_fill(bar, 0.25f);
  const glm::vec3 at = bar.position();
  for (glm::vec3 eye : {glm::vec3(2, 6, -15), glm::vec3(-3, 6, 15), glm::vec3(15, 4, 1)}) {
    ui.build_world_list(eye);
    const ui_world_canvas* wc = built(ui, bar);
    ASSERT_TRUE(wc);
    ASSERT_EQ(wc->quads.size(), 2u);
    ASSERT_EQ(wc->vertices.size(), 12u);  // background, then the fill cut to a quarter
    float back_min = 1e9f, back_max = -1e9f, fill_min = 1e9f, fill_max = -1e9f;
    for (int i = 0; i < 6; ++i) {
      const float x = project(wc->vertices[i].position, eye, at).x;
      back_min = std::min(back_min, x), back_max = std::max(back_max, x);
    }
    for (int i = 6; i < 12; ++i) {
      const float x = project(wc->vertices[i].position, eye, at).x;
      fill_min = std::min(fill_min, x), fill_max = std::max(fill_max, x);
    }
    EXPECT_NEAR(fill_min, back_min, (back_max - back_min) * 0.03f);
    EXPECT_LT(fill_max, back_min + (back_max - back_min) * 0.4f);
    // On the plane the cut is exact: from the inner left edge, a quarter of the inner width.
    expect_near(wc->vertices[6].position, wc->plane.to_world({2.f, 2.f}), "fill top left");
    glm::vec3 far = wc->plane.to_world({2.f + 0.25f * 196.f, 18.f});
    bool has_far = false;
    for (int i = 6; i < 12; ++i) has_far = has_far || glm::distance(wc->vertices[i].position, far) < 1e-4f;
    EXPECT_TRUE(has_far);
  }

  // A radial fill is cut on the canvas and only its vertices are carried into the world.
  auto* img = bar.find_child("fill")->get<ui_image>();
  img->fill = fill_method::radial;
  img->fill_amount = 0.6f;
  ui.build_world_list({0, 6, -15});
  const ui_world_canvas* wc = built(ui, bar);
  ASSERT_TRUE(wc);
  std::vector<ui_vertex> flat;
  quad_triangles(wc->quads[1], flat);
  ASSERT_EQ(wc->vertices.size(), 6u + flat.size());
  for (size_t i = 0; i < flat.size(); ++i)
    expect_near(wc->vertices[6 + i].position, wc->plane.to_world(flat[i].position), "radial vertex");
}

TEST_F(world_canvas_test, pointers_reach_screen_elements_and_never_world_ones) {
  std::vector<std::string> got;
  ui.set_world_handler([&](pointer_phase ph, const pointer_event&) {
    if (ph == pointer_phase::click) got.push_back("world:click");
  });
  // The world canvas's rectangle in its own units covers the same numbers as screen pixel
  // (20, 20); it must still not be hit.
  object& label = create_world_canvas(*owner, "label", {400.f, 200.f}, 0.01f);
  object& plate = box(label, "plate", {0, 0}, {400, 200});
  auto& b = create_button(root, "fire", "", {90.f, 90.f});
  b.owner().get<rect_transform>()->place({0, 0}, {0, 0}, {600, 600}, {90, 90});
  b.on_click = [&] { got.push_back("fire:click"); };

  EXPECT_TRUE(ui.raycast({20, 20}).empty());
  EXPECT_FALSE(ui.is_under({20, 20}, plate));
  EXPECT_EQ(ui.find_element("plate"), nullptr);
  press({20, 20});
  release({20, 20});
  const glm::vec2 on_button = b.owner().get<rect_transform>()->screen_rect().center();
  press(on_button);
  release(on_button);
  EXPECT_EQ(got, (std::vector<std::string>{"world:click", "fire:click"}));
}

}  // namespace
}  // namespace engine::test
