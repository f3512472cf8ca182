// Pictures of the menu as the player sees it at 1280x720, drawn offscreen: the sign-in panel,
// the main panel, the level map, the shop and the reward panel. They are kept in the build
// folder (menu-shots/) to be looked at; OCR checks that the current-mission line and the map's
// mission labels are drawn shaped, right to left, hyphen included.
#include <gtest/gtest.h>

#include <optional>

#include "engine/render/image.hpp"
#include "engine/ui/ui_window_link.hpp"
#include "game/menu/menu_map.hpp"
#include "game/menu/reward_unlock.hpp"
#include "menu_fixture.hpp"
#include "tests/support/ocr.hpp"

extern "C" int __lsan_is_turned_off() { return 1; }  // Mesa's allocations outlive the test

using namespace game;
using namespace game::test;

namespace {

class menu_screenshot_test : public menu_world {
protected:
  void boot_drawn(const std::function<void(engine::pref_store&)>& before) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    bool skip = false;
    std::string why;
    boot(before, [&](engine::world& w) -> engine::render_system& {
      auto& r = w.add_system<engine::render_system>(w, separ_test::offscreen(1280, 720));
      if (!r.ok()) skip = true, why = r.error();
      return r;
    });
    if (skip) GTEST_SKIP() << "no offscreen GL here: " << why;
    auto& link = w().add_system<engine::ui_window_link>(w(), *render_, ui());
    if (!ui().fonts()) GTEST_SKIP() << "no UI fonts: " << link.font_error();
    run(0.2);
  }

  std::filesystem::path shot(const std::string& name) {
    const auto path = separ_test::shot_path("menu-shots", name + "-1280x720.png");
    render_->request_screenshot(path.string());
    frame();
    frame();
    EXPECT_TRUE(engine::load_image(path)) << path;
    return path;
  }

  // What tesseract reads inside `o` in the picture, one line (light text on a dark ground is
  // inverted first); nothing when tesseract or its Persian data is missing.
  std::optional<std::string> read(const std::filesystem::path& png, engine::object* o, bool light_text) {
    if (!separ_test::persian_ocr_available()) return std::nullopt;
    if (!o) return std::string("<no element>");
    return separ_test::read_persian(png, o->get<engine::rect_transform>()->screen_rect(), o->name, light_text, true);
  }
};

TEST_F(menu_screenshot_test, panels_map_shop_and_reward) {
  boot_drawn([](engine::pref_store& p) {
    signed_up(p);
    p.set_string(keys::alldata_lvl, designs(20));
    safe_calculator::SetSecureInt(p, keys::money, 1250);
    safe_calculator::SetSecureInt(p, keys::lvlcanplay, 12);
    safe_calculator::SetSecureInt(p, keys::level_stars(12), 2);
    safe_calculator::SetSecureInt(p, keys::all_diamonds, 31);
    p.set_string(keys::name, "آرش");
    p.set_string(keys::last_time_update, "1403/02/07 09:05:30");
  });
  if (IsSkipped()) return;
  m().show_panel(panel_sign_in);
  run(0.2);
  shot("panel-0-sign-in");
  m().show_panel(panel_main);
  run(0.2);
  const auto main = shot("panel-1-main");
  if (auto text = read(main, ui().find_element("txt_last_mission"), true)) EXPECT_EQ(*text, "شروع عملیات -ماموریت:13");

  tap("btn_open_map");
  run(0.2);
  const auto map = shot("panel-2-map");
  for (int k : {0, 1, 2}) {
    engine::object* button = ui().find_element("lvl_" + std::to_string(k));
    ASSERT_TRUE(button);
    if (auto text = read(map, button->find_child("txt_name"), true))
      EXPECT_EQ(*text, "ماموریت " + std::to_string(13 + k)) << "lvl_" << k;
  }
  m().show_panel(panel_main);
  tap("btn_open_shop");
  run(1.5);
  shot("panel-3-shop");

  auto* reward = m().reward.get();
  ASSERT_TRUE(reward);
  reward->show_reward_manually(item_picture{{0.9f, 0.3f, 0.2f, 1.f}},
                               "<color=#ffd21a>10</color> موشک فجر به انبار شما اضافه شد");
  run(0.2);
  shot("reward");
}

}  // namespace
