// The whole path of world-space text: a world label built by the UI, handed to the render
// scene by the window link, its glyph pages uploaded into the renderer and drawn in the 3D
// pass. Runs through SDL's offscreen driver, with no display at all.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/render/image.hpp"
#include "engine/render/render_system.hpp"
#include "engine/ui/builders.hpp"
#include "engine/ui/ui_window_link.hpp"

// Mesa allocates once per process and its driver is unloaded before exit; only leak reports
// are off, and only in this binary.
extern "C" int __lsan_is_turned_off() { return 1; }

namespace engine {
namespace {

std::string run(const std::string& cmd) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  if (!p) return out;
  std::array<char, 512> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p.get())) out.append(buf.data(), n);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ' || out.back() == '\f')) out.pop_back();
  return out;
}

class world_gl_test : public ::testing::Test {
protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    render_options o;
    o.headless = false;
    o.hidden = true;
    o.width = 320;
    o.height = 180;
    render = &w.add_system<render_system>(w, o);
    if (!render->ok()) GTEST_SKIP() << "no offscreen GL here: " << render->error();
    render->set_post_effects(false);  // colours as drawn
    ui = &w.add_system<ui_system>(w, render->screen_size());
    link = &w.add_system<ui_window_link>(w, *render, *ui);
    if (!ui->fonts()) GTEST_SKIP() << "no UI fonts: " << link->font_error();
    object& eye = w.create("camera");
    eye.local_position = {0, 1, 6};
    eye.look_at({0, 1, 0});
    eye.add<camera>();
  }

  std::string temp(const char* what) {
    return (std::filesystem::temp_directory_path() /
            ("separ_world_gl_" + std::to_string(::getpid()) + "_" + what + std::to_string(shots++) + ".png"))
        .string();
  }

  // Draws a frame; the fraction of the pixels near `colour` inside the middle third of it, and
  // what tesseract reads there (black where the colour is, four times the size), when it can.
  double share_of(glm::vec3 colour, std::string* read = nullptr) {
    const std::string path = temp("frame");
    render->request_screenshot(path);
    w.frame(1.0 / 60.0);
    auto img = load_image(path);
    std::filesystem::remove(path);
    if (!img) return -1.0;
    const int x0 = img->width / 3, y0 = img->height / 3, cw = img->width / 3, ch = img->height / 3, k = 4;
    image ink{cw * k, ch * k, 4, std::vector<std::uint8_t>(size_t(cw * k) * ch * k * 4, 255)};
    int hits = 0;
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x) {
        const uint8_t* p = img->at(x0 + x, y0 + y);
        const glm::vec3 c = glm::vec3(p[0], p[1], p[2]) / 255.f;
        if (glm::length(c - colour) >= 0.35f) continue;
        if (glm::length(c - colour) < 0.15f) ++hits;
        for (int dy = 0; dy < k; ++dy)
          for (int dx = 0; dx < k; ++dx) {
            std::uint8_t* q = &ink.pixels[(size_t(y * k + dy) * ink.width + x * k + dx) * 4];
            q[0] = q[1] = q[2] = 0;
          }
      }
    if (read && run("tesseract --list-langs 2>&1").find("fas") != std::string::npos) {
      const std::string crop = temp("ink");
      // Letters that never join (و, ا) leave gaps OCR may take for spaces; these words have none.
      if (save_png(crop, ink)) *read = run("tesseract " + crop + " - -l fas 2>/dev/null");
      std::erase(*read, ' ');
      std::filesystem::remove(crop);
    }
    return double(hits) / (cw * ch);
  }

  world w;
  int shots = 0;
  render_system* render = nullptr;
  ui_system* ui = nullptr;
  ui_window_link* link = nullptr;
};

TEST_F(world_gl_test, a_label_in_the_world_reads_back_with_and_without_the_mirroring_scale) {
  // Turned to the camera the game's way: +Z at the camera, x scale -1.
  object& holder = w.create("tank");
  holder.local_position = {0, 1, 0};
  ui_text& label = create_world_label(holder, "score", "امتیاز", 60.f, {400.f, 120.f}, 0.015f);
  label.color = {1.f, 0.f, 1.f, 1.f};  // a colour nothing else in the picture has
  object& canvas_object = *label.owner().parent();
  canvas_object.look_at({0, 1, 6});
  canvas_object.local_scale.x = -1.f;

  // Glyphs cover part of their boxes; a glyph drawn without its page would fill its whole box,
  // and one that never reached the renderer would not show at all.
  std::string read = "(no OCR)";
  const double first = share_of({1, 0, 1}, &read);
  EXPECT_GT(first, 0.01);
  EXPECT_LT(first, 0.4);
  if (read != "(no OCR)") EXPECT_EQ(read, "امتیاز");
  ASSERT_EQ(render->scene().world_quads.size(), 1u);
  for (const world_quad_run& run : render->scene().world_quads[0].runs) EXPECT_TRUE(run.texture);

  // New letters go into the pages already uploaded, through their dirty rectangles; and
  // without the -1 the canvas would show a mirror image, so it is drawn flipped.
  label.text = "فروشگاه";
  canvas_object.local_scale.x = 1.f;
  read = "(no OCR)";
  const double second = share_of({1, 0, 1}, &read);
  EXPECT_GT(second, 0.01);
  EXPECT_LT(second, 0.4);
  if (read != "(no OCR)") EXPECT_EQ(read, "فروشگاه");

  // A hidden label leaves nothing behind.
  canvas_object.set_active(false);
  EXPECT_EQ(share_of({1, 0, 1}), 0.0);
  EXPECT_TRUE(render->scene().world_quads.empty());
}

}  // namespace
}  // namespace engine
