// Pictures of the HUD as the player sees it, drawn offscreen at a phone's landscape sizes:
// the choice panel, the battle under way and the win panel. They are kept in the build folder
// (hud-shots/) to be looked at; the test checks that each was drawn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/render/image.hpp"
#include "engine/ui/ui_window_link.hpp"
#include "hud_fixture.hpp"

extern "C" int __lsan_is_turned_off() { return 1; }  // Mesa's allocations outlive the test

using namespace game;
using namespace game::test;

class hud_screenshot_test : public hud_test, public ::testing::WithParamInterface<glm::ivec2> {
protected:
  std::filesystem::path shot(const std::string& name) {
    const char* bin = std::getenv("SEPAR_BINARY_DIR");
    const std::filesystem::path dir = std::filesystem::path(bin ? bin : ".") / "hud-shots";
    std::filesystem::create_directories(dir);
    const glm::ivec2 size = GetParam();
    const auto path = dir / (name + "-" + std::to_string(size.x) + "x" + std::to_string(size.y) + ".png");
    std::filesystem::remove(path);
    render_->request_screenshot(path.string());
    w().frame(1.0 / 60.0);
    w().frame(1.0 / 60.0);
    EXPECT_TRUE(engine::load_image(path)) << path;
    return path;
  }

  void boot() {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    TearDown();
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("separ-hud-shot-" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    w_ = std::make_unique<engine::world>(7);
    w_->events().capture(true);
    w_->add_system<engine::profile_system>(*w_, dir_ / "profile.db");
    engine::render_options o;
    o.headless = false;
    o.hidden = true;
    o.width = GetParam().x;
    o.height = GetParam().y;
    render_ = &w_->add_system<engine::render_system>(*w_, o);
    if (!render_->ok()) GTEST_SKIP() << "no offscreen GL here: " << render_->error();
    w_->add_system<engine::physics_system>(*w_);
    w_->add_system<engine::nav_system>(*w_);
    ui_ = &w_->add_system<engine::ui_system>(*w_, render_->screen_size());
    auto& link = w_->add_system<engine::ui_window_link>(*w_, *render_, *ui_);
    if (!ui_->fonts()) GTEST_SKIP() << "no UI fonts: " << link.font_error();
    ASSERT_TRUE(prepare_battle_run(*w_, 0));
    setsettingforfirstplay(prefs());
    build_battle_scene_with_hud(*w_);
    run(0.1);
  }

  engine::render_system* render_ = nullptr;
};

TEST_P(hud_screenshot_test, choice_battle_and_win) {
  boot();
  if (IsSkipped()) return;
  shot("new-enemy");
  tap("btn_close_new_enemy");
  tap("card_fajr");
  tap("card_hoot");
  shot("choice");
  tap("btn_close_choose_missile");
  shot("hint");
  tap("btn_close_hint");
  run(7);
  game().show_msg_missile_end("تعداد کافی نیست به فروشگاه مراجعه کنید");
  run(0.7);
  shot("battle");
  tap("btn_pause");
  shot("pause");
  tap("btn_resume");
  safe_calculator::SetSecureInt(prefs(), keys::tmpmoney, 84);
  prefs().set_int(keys::tmp_all_diamonds, 3);
  safe_calculator::SetSecureInt(prefs(), keys::level_stars(1), 3);
  safe_calculator::SetSecureInt(prefs(), keys::lvlcanplay, 1);
  game().openwinmenu();
  run(0.2);
  shot("win");
}

INSTANTIATE_TEST_SUITE_P(sizes, hud_screenshot_test, ::testing::Values(glm::ivec2{1920, 1080}, glm::ivec2{1280, 720}),
                         [](const auto& i) { return std::to_string(i.param.x) + "x" + std::to_string(i.param.y); });
