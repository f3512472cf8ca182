/*
 * Builds the loading screen, picks the picture it shows and runs the scene load behind it.
 * Everything is made hidden; the menu's load task later switches the screen on and feeds the
 * load's progress to the bar each frame. Building and loading meet only in the menu's screen and
 * bar handles.
 */
#include "game/menu/menu_loading.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "engine/ui/builders.hpp"
#include "game/menu/menu.hpp"
#include "game/menu/menu_map.hpp"
#include "game/menu/menu_panels.hpp"

namespace game {

namespace {

// One line of advice under each picture.
constexpr std::array<std::string_view, 4> advice = {
    "موشک را روی مسیر دشمن رها کنید، نه روی خود او",
    "با ستاره‌های بیشتر موشک‌های تازه باز می‌شوند",
    "سوخت با گذر زمان دوباره پر می‌شود",
    "تنها اژدر به زیردریایی آسیب می‌زند",
};

engine::object& picture(engine::object& screen, size_t index) {
  // The max keeps the modulo from dividing by zero if there are no grounds.
  const glm::vec4 ground = ground_picture(int(index % std::max<size_t>(ground_count(), 1)));
  // Only the colour is darkened, not the alpha: a red of 180 out of 255 becomes 99.
  auto& pic = engine::create_image(screen, "loading_pic_" + std::to_string(index), {1280.f, 720.f},
                                   glm::vec4(glm::vec3(ground) * 0.55f, 1.f));
  pic.owner().get<engine::rect_transform>()->stretch(0, 0, 0, 0);
  pic.raycast_target = false;
  add_sky(pic.owner());
  menu_ui::label(pic.owner(), "txt_advice", std::string(advice[index % advice.size()]), 30.f, {0.5f, 1.f},
                 {0.f, -170.f}, {1100.f, 60.f});
  // Each picture starts hidden, and loading::on_start switches one of them on.
  pic.owner().set_active(false);
  return pic.owner();
}

}  // namespace

void add_sky(engine::object& picture) {
  auto& sky = engine::create_image(picture, "sky", {100.f, 100.f}, {0.1f, 0.16f, 0.28f, 1.f});
  auto* rt = sky.owner().get<engine::rect_transform>();
  // With zero offsets these anchors tie the sky to 45% of the picture's height, 324 of 720 units,
  // whatever size it was created with.
  rt->set_anchors({0.f, 0.f}, {1.f, 0.45f});
  rt->offset_min = {0.f, 0.f};
  rt->offset_max = {0.f, 0.f};
  sky.raycast_target = false;
}

void loading::on_start() {
  shown_ = -1;
  // Leaving before the draw means an empty list does not use up a random number.
  if (img.empty()) return;
  shown_ = owner_world().random().range(0, int(img.size()));
  for (size_t i = 0; i < img.size(); ++i)
    if (auto* o = img[i].get()) o->set_active(int(i) == shown_);
}

void build_loading_screen(engine::object& canvas, menu& m) {
  auto& screen = engine::create_panel(canvas, "loadingscreen", {0.03f, 0.04f, 0.07f, 1.f});
  auto& pick = screen.owner().add<loading>();
  for (size_t i = 0; i < advice.size(); ++i) pick.img.push_back(picture(screen.owner(), i).handle());
  menu_ui::label(screen.owner(), "txt_loading", "در حال بارگذاری...", 36.f, {0.5f, 1.f}, {0.f, -90.f}, {600.f, 60.f});
  engine::object& back =
      menu_ui::image(screen.owner(), "loading_bg", {0.5f, 1.f}, {0.f, -50.f}, {800.f, 28.f}, {0.2f, 0.2f, 0.25f, 1.f}).owner();
  auto& bar = engine::create_image(back, "loading_bar", {800.f, 28.f}, menu_ui::colour_button);
  // The inset leaves a rim of 3 units, so the bar fills 794 by 22 of the 800 by 28 behind it.
  bar.owner().get<engine::rect_transform>()->stretch(3, 3, 3, 3);
  bar.fill = engine::fill_method::horizontal;
  // The bar grows from the right, as Persian reads.
  bar.origin = engine::fill_origin::right;
  bar.fill_amount = 0.f;
  bar.raycast_target = false;
  screen.owner().set_active(false);
  m.loadingscreen = screen.owner().handle();
  m.loading_bar = bar.handle<engine::ui_image>();
}

engine::task menu::loadingprp(int scene) {
  engine::world& w = owner_world();
  if (loading_) co_return;
  // Checked before loading_ is set, so a missing scene leaves the menu able to try again.
  if (!w.scenes().has_scene(scene)) {
    w.log().error("menu: no scene " + std::to_string(scene) + " to load");
    co_return;
  }
  // Set before the first wait because start_level reads it straight after starting the task.
  loading_ = true;
  show_menu_panel(loadingscreen, true);
  load_ = w.scenes().load_async(scene);
  // The engine reports at most 0.9 until the scene activates: that is a full bar.
  while (!load_->done()) {
    // A progress of 0.45 fills half the bar.
    if (auto* bar = loading_bar.get()) bar->fill_amount = std::clamp(load_->progress() / 0.9f, 0.f, 1.f);
    co_await engine::next_frame{};
  }
}

}  // namespace game
