// Pictures of the HUD as the player sees it, drawn offscreen at a phone's landscape sizes:
// the choice panel, the battle under way and the win panel. They are kept in the build folder
// (hud-shots/) to be looked at; the test checks that each was drawn.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "engine/physics/camera_ray.hpp"
#include "engine/render/image.hpp"
#include "engine/ui/ui_window_link.hpp"
#include "game/battle/abilities/ability_looks.hpp"
#include "hud_fixture.hpp"
#include "tests/support/ocr.hpp"

extern "C" int __lsan_is_turned_off() { return 1; }  // Mesa's allocations outlive the test

using namespace game;
using namespace game::test;

class hud_screenshot_test : public hud_test, public ::testing::WithParamInterface<glm::ivec2> {
protected:
  std::filesystem::path shot(const std::string& name) {
    const glm::ivec2 size = GetParam();
    const auto path =
        separ_test::shot_path("hud-shots", name + "-" + std::to_string(size.x) + "x" + std::to_string(size.y) + ".png");
    render_->request_screenshot(path.string());
    w().frame(1.0 / 60.0);
    w().frame(1.0 / 60.0);
    EXPECT_TRUE(engine::load_image(path)) << path;
    return path;
  }

  // What tesseract reads inside the named element of the picture (light text on a dark
  // ground is inverted first); nothing when tesseract or its Persian data is missing.
  std::optional<std::string> read(const std::filesystem::path& png, const std::string& element, bool light_text) {
    if (!separ_test::persian_ocr_available()) return std::nullopt;
    engine::object* o = ui().find_element(element);
    if (!o) return std::string("<no element " + element + ">");
    return separ_test::read_persian(png, o->get<engine::rect_transform>()->screen_rect(), element, light_text, false);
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
    render_ = &w_->add_system<engine::render_system>(*w_, separ_test::offscreen(GetParam().x, GetParam().y));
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
  const auto choice = shot("choice");
  if (auto text = read(choice, "btn_close_choose_missile", false)) EXPECT_EQ(*text, "شروع نبرد");
  tap("btn_close_choose_missile");
  shot("hint");
  tap("btn_close_hint");
  run(7);
  game().show_msg_missile_end("تعداد کافی نیست به فروشگاه مراجعه کنید");
  run(1.1);
  const auto battle = shot("battle");
  if (auto text = read(battle, "txt_msg_missile", true)) EXPECT_EQ(*text, "تعداد کافی نیست به فروشگاه مراجعه کنید");
  tap("btn_pause");
  shot("pause");
  tap("btn_resume");
  safe_calculator::SetSecureInt(prefs(), keys::tmpmoney, 84);
  prefs().set_int(keys::tmp_all_diamonds, 3);
  safe_calculator::SetSecureInt(prefs(), keys::level_stars(1), 3);
  safe_calculator::SetSecureInt(prefs(), keys::lvlcanplay, 1);
  game().openwinmenu();
  run(0.2);
  const auto win = shot("win");
  if (auto text = read(win, "btn_next", false)) EXPECT_EQ(*text, "مرحله‌ی بعد");
  if (auto text = read(win, "txt_win_money", true)) EXPECT_EQ(*text, "درآمد این نبرد: 84");
}

// What the match shows as it runs: the border bar in its three colours, the rampage banner, a
// doubled score label and a frozen unit on the field, and the air strike's marker with the
// cancel zone above.
TEST_P(hud_screenshot_test, border_bar_rampage_score_label_and_air_strike_marker) {
  boot();
  if (IsSkipped()) return;
  prefs().set_int(keys::allslot, 1);
  safe_calculator::SetSecureInt(prefs(), keys::missile_stock("f14"), 3);
  tap("btn_close_new_enemy");
  for (size_t i = 0; i < game().all_items.missiles.size(); ++i)
    if (game().all_items.missiles[i].uniq_key == "f14") game().choose_item(int32_t(i));
  tap("btn_close_choose_missile");
  tap("btn_close_hint");
  run(1);
  for (const auto& [name, colour] : {std::pair{"border-white", glm::vec4(1, 1, 1, 1)},
                                     {"border-yellow", glm::vec4(1, 235.f / 255.f, 4.f / 255.f, 1)},
                                     {"border-red", glm::vec4(1, 0, 0, 1)}}) {
    border().marzbar = colour;
    shot(name);
  }
  border().marzbar = glm::vec4(1, 1, 1, 1);
  timer().rampage();
  run(0.5);
  const auto banner = shot("rampage");
  if (auto text = read(banner, "rampage_banner", true)) EXPECT_EQ(*text, "حمله‌ی سنگین!");
  run(3);
  ai_movement& a = place("truck", {-6, 0, 0});
  ai_movement& b = place("truck", {6, 0, 0});
  ai_movement& frozen = place("truck", {18, 0, 10}, 3);
  add_effect_holder(frozen);
  run(1.0);
  a.take_damage(500, "fajr");
  run(0.3);
  b.take_damage(500, "fajr");
  frozen.freez();
  run(0.6);
  shot("score-doubled-and-frozen");
  run(2);
  game().set_naftcount(100);
  engine::object* launcher = ui().find_element("launcher_f14");
  ASSERT_TRUE(launcher);
  ui().feed_pointer(0, engine::pointer_kind::down, launcher->get<engine::rect_transform>()->screen_rect().center());
  w().frame(1.0 / 60.0);
  auto* cam = game().mycam.get()->get<engine::camera>();
  const glm::ivec2 size = GetParam();
  auto aim = engine::world_to_screen(cam->params(size), {0.f, 0.f, -10.83f}, engine::viewport{0, 0, float(size.x), float(size.y)});
  ASSERT_TRUE(aim);
  ui().feed_pointer(0, engine::pointer_kind::move, glm::vec2(aim->x, aim->y));
  w().frame(1.0 / 60.0);
  shot("air-strike-marker");
}

INSTANTIATE_TEST_SUITE_P(sizes, hud_screenshot_test, ::testing::Values(glm::ivec2{1920, 1080}, glm::ivec2{1280, 720}),
                         [](const auto& i) { return std::to_string(i.param.x) + "x" + std::to_string(i.param.y); });
