// Draws a tiny scene for real and reads the pixels back: through SDL's offscreen driver
// (no display at all), through an Xvfb server this test starts itself, and as OpenGL ES.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>


#include <SDL2/SDL.h>

#include "engine/render/renderer.hpp"
#include "engine/render/window.hpp"

#include "../../support/xvfb.hpp"

extern char** environ;

// Mesa allocates once per process and its driver is unloaded before exit, so the leak checker
// reports those allocations from an unknown module. Memory errors are still caught; only leak
// reports are off, and only in this binary.
extern "C" int __lsan_is_turned_off() { return 1; }

namespace engine {
namespace {

using separ_test::xvfb_server;

// Sets or clears an environment variable for one scope.
class scoped_env {
 public:
  scoped_env(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~scoped_env() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

constexpr glm::vec3 sky{0.2f, 0.4f, 0.9f};

struct test_scene {
  render_scene scene;
  camera_params camera;
  glm::vec3 sprite_anchor{-2.5f, 1.0f, 0.0f};
  glm::vec3 bar_anchor{2.5f, 1.0f, 0.0f};
  slot_handle box;
};

// A red box in the middle, green ground below a flat blue sky, a half-covered coverage
// sprite on the left and a half-full bar on the right. Every surface is lit only by a
// white ambient so its colour on screen is its material colour.
void build(renderer& r, test_scene& t) {
  auto& env = t.scene.env;
  env.sun.direction = {0, -1, 0};
  env.sun.intensity = 0.0f;
  env.ambient = env.ambient_ground = glm::vec3(1.0f);
  env.fog.mode = fog_mode::none;
  env.sky_zenith = env.sky_horizon = sky;
  env.clouds.enabled = false;
  material red;
  red.base_color = {0.9f, 0.1f, 0.1f, 1.0f};
  red.specular = 0.0f;
  material green = red;
  green.base_color = {0.1f, 1.0f, 0.1f, 1.0f};
  // The ground's texture halves its green, so a dropped texture shows as too bright a ground.
  const std::uint8_t half_green[4] = {255, 179, 255, 255};
  green.texture = r.create_texture(1, 1, 4, half_green);
  t.box = t.scene.items.add(
      {r.upload_mesh(make_box({1.2f, 1.2f, 1.2f})), {red}, glm::translate(glm::mat4(1.0f), {0, 1, 0})});
  plane_options ground;
  ground.size = {200.0f, 200.0f};
  t.scene.items.add({r.upload_mesh(make_plane(ground)), {green}, glm::mat4(1.0f)});

  const std::uint8_t coverage[2] = {255, 0};
  sprite s;
  s.anchor = t.sprite_anchor;
  s.size = {1.6f, 1.6f};
  s.color = {1.0f, 1.0f, 0.0f, 1.0f};
  s.texture = r.create_texture(2, 1, 1, coverage, texture_filter::pixelated);
  t.scene.sprites.add(s);
  bar b;
  b.anchor = t.bar_anchor;
  b.size = {1.6f, 0.6f};
  b.border = 0.0f;
  b.fill = 0.5f;
  b.background = {0, 0, 0, 1};
  b.fill_color = {1, 1, 1, 1};
  t.scene.bars.add(b);

  t.camera.position = {0.0f, 1.0f, 6.0f};
  t.camera.rotation = look_rotation(t.camera.position, {0.0f, 1.0f, 0.0f});
  t.camera.fov_y_degrees = 60.0f;
}

glm::vec3 pixel(const image& img, glm::vec2 p) {
  const std::uint8_t* c = img.at(static_cast<int>(p.x), static_cast<int>(p.y));
  return glm::vec3(c[0], c[1], c[2]) / 255.0f;
}

void expect_colour(const image& img, glm::vec2 at, glm::vec3 want, const char* what) {
  const glm::vec3 got = pixel(img, at);
  EXPECT_LT(glm::length(got - want), 0.06f) << what << " at (" << at.x << ", " << at.y << ") is (" << got.r << ", "
                                            << got.g << ", " << got.b << ")";
}

// Renders the test scene into the window's current context and checks what lands where.
void render_and_check(window& w, bool gles_expected, const std::filesystem::path& programs = {}) {
  EXPECT_EQ(w.is_gles(), gles_expected);
  std::string error;
  auto r = renderer::create(error, 3, programs);
  ASSERT_NE(r, nullptr) << error;
  r->set_post_effects(false);
  test_scene t;
  build(*r, t);
  const glm::ivec2 size = w.drawable_size();
  ASSERT_GT(size.x, 0);
  r->render(t.scene, t.camera, size);
  const image img = r->capture();
  ASSERT_EQ(img.width, size.x);
  ASSERT_EQ(img.height, size.y);

  const glm::vec2 px(size);
  const viewport vp{0, 0, px.x, px.y};
  const camera_params cam = fitted_to(t.camera, size);
  expect_colour(img, px * 0.5f, {0.9f, 0.1f, 0.1f}, "the box");
  expect_colour(img, {px.x * 0.5f, 2.0f}, sky, "the sky at the top");
  expect_colour(img, {px.x * 0.5f, px.y - 3.0f}, {0.1f, 0.7f, 0.1f}, "the ground at the bottom");
  const glm::vec3 sprite_centre = *world_to_screen(cam, t.sprite_anchor, vp);
  const float sprite_half = glm::length(glm::vec2(*world_to_screen(cam, t.sprite_anchor + glm::vec3(0.8f, 0, 0), vp)) -
                                        glm::vec2(sprite_centre));
  expect_colour(img, glm::vec2(sprite_centre) - glm::vec2(sprite_half * 0.5f, 0), {1, 1, 0}, "covered sprite half");
  expect_colour(img, glm::vec2(sprite_centre) + glm::vec2(sprite_half * 0.5f, 0), sky, "uncovered sprite half");
  const glm::vec2 bar_centre(*world_to_screen(cam, t.bar_anchor, vp));
  const float bar_half = glm::length(glm::vec2(*world_to_screen(cam, t.bar_anchor + glm::vec3(0.8f, 0, 0), vp)) - bar_centre);
  expect_colour(img, bar_centre - glm::vec2(bar_half * 0.5f, 0), {1, 1, 1}, "filled bar half");
  expect_colour(img, bar_centre + glm::vec2(bar_half * 0.5f, 0), {0, 0, 0}, "empty bar half");

  // Emission switched on in the box's own material copy lights only the box.
  t.scene.items.get(t.box)->materials[0].emission = {0.0f, 0.0f, 0.6f};
  r->render(t.scene, t.camera, size);
  expect_colour(r->capture(), px * 0.5f, {0.9f, 0.1f, 0.1f}, "the box with emission set but switched off");
  t.scene.items.get(t.box)->materials[0].emission_enabled = true;
  r->render(t.scene, t.camera, size);
  const image glowing = r->capture();
  expect_colour(glowing, px * 0.5f, {0.9f, 0.1f, 0.7f}, "the glowing box");
  expect_colour(glowing, {px.x * 0.5f, px.y - 3.0f}, {0.1f, 0.7f, 0.1f}, "the ground beside the glowing box");
  t.scene.items.get(t.box)->materials[0].emission_enabled = false;

  // The post pass keeps the picture and darkens the corners.
  r->set_quality(5);
  r->set_post_effects(true);
  r->render(t.scene, t.camera, size);
  const image graded = r->capture();
  const glm::vec3 centre = pixel(graded, px * 0.5f);
  EXPECT_GT(centre.r, 0.7f);
  EXPECT_LT(centre.g, 0.25f);
  EXPECT_LT(glm::length(pixel(graded, {1, 1})), glm::length(pixel(img, {1, 1})) * 0.95f);
  EXPECT_GT(r->stats().draw_calls, 0);
}

window_options small_window() {
  window_options o;
  o.width = 320;
  o.height = 180;
  o.vsync = false;
  return o;
}

// A hidden window through SDL's offscreen driver with no display in the environment; `w` is
// null (with `error`) where this machine has no offscreen GL.
struct offscreen_window {
  offscreen_window() {
    window_options o = small_window();
    o.hidden = true;
    w = window::open(o, error);
  }
  scoped_env no_x{"DISPLAY", nullptr};
  scoped_env no_wayland{"WAYLAND_DISPLAY", nullptr};
  std::string error;
  std::unique_ptr<window> w;
};

TEST(RenderOffscreen, DrawsWithNoDisplayAtAll) {
  offscreen_window off;
  auto& w = off.w;
  if (!w) GTEST_SKIP() << "no offscreen GL here: " << off.error;
  EXPECT_EQ(w->video_driver(), "offscreen");
  render_and_check(*w, false);
}

TEST(RenderOffscreen, LinkedProgramsComeFromTheCacheAndADamagedOneIsRebuilt) {
  offscreen_window off;
  auto& w = off.w;
  if (!w) GTEST_SKIP() << "no offscreen GL here: " << off.error;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("separ-gl-programs-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  auto programs_from_cache = [&] {
    std::string error;
    auto r = renderer::create(error, 3, folder);
    EXPECT_NE(r, nullptr) << error;
    return r ? r->programs_from_cache() : -1;
  };
  EXPECT_EQ(programs_from_cache(), 0);
  std::vector<std::filesystem::path> entries;
  if (std::filesystem::exists(folder))
    for (const auto& e : std::filesystem::directory_iterator(folder)) entries.push_back(e.path());
  if (entries.empty()) GTEST_SKIP() << "this driver offers no program binaries";
  EXPECT_EQ(entries.size(), 7u);
  EXPECT_EQ(programs_from_cache(), 7);
  // The picture drawn by the cached programs is the compiled ones'.
  render_and_check(*w, false, folder);
  for (const auto& path : entries) {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekg(-3, std::ios::end);
    const char was = char(f.get());
    f.seekp(-3, std::ios::end);
    f.put(char(was ^ 0x5a));
  }
  EXPECT_EQ(programs_from_cache(), 0) << "damaged entries are compiled afresh";
  EXPECT_EQ(programs_from_cache(), 7) << "and stored again";
  std::filesystem::remove_all(folder);
}

// A flat rectangle of world-space UI, two triangles, uv (0,0) at its top-left.
world_quad_panel panel(glm::vec3 min, glm::vec3 max, glm::vec4 color, texture_handle texture = {}) {
  world_quad_panel p;
  p.centre = (min + max) * 0.5f;
  const sprite_vertex tl{{min.x, max.y, min.z}, {0, 0}, color}, tr{{max.x, max.y, min.z}, {1, 0}, color},
      br{{max.x, min.y, min.z}, {1, 1}, color}, bl{{min.x, min.y, min.z}, {0, 1}, color};
  p.vertices = {tl, tr, br, tl, br, bl};
  p.runs = {{texture, 0, 6}};
  return p;
}

TEST(RenderOffscreen, WorldPanelsHideBehindGeometryAndTintCoverage) {
  offscreen_window off;
  auto& w = off.w;
  if (!w) GTEST_SKIP() << "no offscreen GL here: " << off.error;
  std::string error;
  auto r = renderer::create(error, 3);
  ASSERT_NE(r, nullptr) << error;
  r->set_post_effects(false);
  test_scene t;
  build(*r, t);
  // Behind the red box, wider than it: only its ends can show.
  t.scene.world_quads.push_back(panel({-1.6f, 0.8f, -2.0f}, {1.6f, 1.2f, -2.0f}, {1, 1, 1, 1}));
  // In front, above the box: a coverage texture, left texel covered, tinted yellow.
  const std::uint8_t coverage[2] = {255, 0};
  const texture_handle glyphs = r->create_texture(2, 1, 1, coverage, texture_filter::pixelated);
  t.scene.world_quads.push_back(panel({-1.0f, 2.0f, 1.0f}, {1.0f, 2.4f, 1.0f}, {1, 1, 0, 1}, glyphs));
  const glm::ivec2 size = w->drawable_size();
  r->render(t.scene, t.camera, size);
  const image img = r->capture();
  const camera_params cam = fitted_to(t.camera, size);
  const viewport vp{0, 0, float(size.x), float(size.y)};
  auto at = [&](glm::vec3 p) { return glm::vec2(*world_to_screen(cam, p, vp)); };
  expect_colour(img, at({0, 1, -2}), {0.9f, 0.1f, 0.1f}, "the box in front of the panel");
  expect_colour(img, at({-1.3f, 1, -2}), {1, 1, 1}, "the panel's left end beside the box");
  expect_colour(img, at({1.3f, 1, -2}), {1, 1, 1}, "the panel's right end beside the box");
  expect_colour(img, at({-0.5f, 2.2f, 1}), {1, 1, 0}, "the covered half");
  expect_colour(img, at({0.5f, 2.2f, 1}), sky, "the uncovered half");
}

TEST(RenderOffscreen, AVisibleWindowWithoutADisplayIsAClearError) {
  scoped_env no_x("DISPLAY", nullptr);
  scoped_env no_wayland("WAYLAND_DISPLAY", nullptr);
  std::string error;
  auto w = window::open(small_window(), error);
  EXPECT_EQ(w, nullptr);
  EXPECT_NE(error.find("display"), std::string::npos) << error;
}

TEST(RenderOffscreen, SdlEventsArriveAsPlainInputEvents) {
  window_options o = small_window();
  o.hidden = true;
  std::string error;
  auto w = window::open(o, error);
  if (!w) GTEST_SKIP() << "no offscreen GL here: " << error;
  w->poll_events();
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.x = 40;
  e.button.y = 12;
  SDL_PushEvent(&e);
  e = {};
  e.type = SDL_MOUSEBUTTONDOWN;  // a touch's synthetic mouse twin is dropped
  e.button.which = SDL_TOUCH_MOUSEID;
  SDL_PushEvent(&e);
  e = {};
  e.type = SDL_FINGERDOWN;
  e.tfinger.fingerId = 7;
  e.tfinger.x = 0.5f;
  e.tfinger.y = 0.25f;
  SDL_PushEvent(&e);
  e = {};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof(e.text.text), "%s", "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85");
  SDL_PushEvent(&e);
  e = {};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  const auto events = w->poll_events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].type, input_event::kind::mouse_down);
  EXPECT_EQ(events[0].button, 3);
  EXPECT_EQ(events[0].position, glm::vec2(40, 12));
  EXPECT_EQ(events[1].type, input_event::kind::finger_down);
  EXPECT_EQ(events[1].finger, 7);
  EXPECT_EQ(events[1].position, glm::vec2(160, 45)) << "touches come in window pixels";
  EXPECT_EQ(events[2].type, input_event::kind::text);
  EXPECT_EQ(events[2].text, "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85");
  EXPECT_EQ(events[3].type, input_event::kind::quit);
}

class RenderXvfb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = xvfb_server::start().release(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!server_) GTEST_SKIP() << "Xvfb is not installed or would not start";
  }
  static xvfb_server* server_;
};
xvfb_server* RenderXvfb::server_ = nullptr;

TEST_F(RenderXvfb, DesktopContextDrawsTheSceneAndSavesItUpright) {
  scoped_env display("DISPLAY", server_->display().c_str());
  std::string error;
  auto w = window::open(small_window(), error);
  ASSERT_NE(w, nullptr) << error;
  EXPECT_EQ(w->video_driver(), "x11");
  render_and_check(*w, false);

  // The saved file reads back with the sky on top.
  const std::string path = ::testing::TempDir() + "render_gl_test_shot.png";
  auto r = renderer::create(error, 3);
  ASSERT_NE(r, nullptr) << error;
  r->set_post_effects(false);
  test_scene t;
  build(*r, t);
  r->render(t.scene, t.camera, w->drawable_size());
  ASSERT_TRUE(save_png(path, r->capture()));
  const auto loaded = load_image(path);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_LT(glm::length(pixel(*loaded, {loaded->width / 2.0f, 1.0f}) - sky), 0.06f);
  EXPECT_GT(pixel(*loaded, {loaded->width / 2.0f, loaded->height - 2.0f}).g, 0.6f);
  EXPECT_FALSE(load_image(path + ".missing").has_value());
  std::filesystem::remove(path);
  EXPECT_FALSE(save_png("/nonexistent-dir/x.png", r->capture()));
}

TEST_F(RenderXvfb, EsContextCompilesTheSameShaders) {
  scoped_env display("DISPLAY", server_->display().c_str());
  window_options o = small_window();
  o.gles = true;
  std::string error;
  auto w = window::open(o, error);
  if (!w) GTEST_SKIP() << "no OpenGL ES 3.0 context here: " << error;
  render_and_check(*w, true);
}

}  // namespace
}  // namespace engine
