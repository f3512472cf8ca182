/*
 * Builds the settings panel in code and wires its controls to a `setting_mngr`. The fonts come
 * first because the labels take a reference to them, then the window, then the manager, whose
 * fields are filled as the rows are made from top to bottom. The click and change handlers hold a
 * reference to the manager and check it on each call. No stored value is read here: the manager
 * brings the controls up to date when it starts.
 */
#include "game/settings/settings_panel.hpp"

#include <functional>
#include <string>

#include "engine/prefs/profile_system.hpp"
#include "engine/ui/builders.hpp"
#include "engine/ui/ui_system.hpp"
#include "game/settings/lang.hpp"
#include "game/settings/setting_mngr.hpp"

namespace game {

namespace {

// Layout of the panel in canvas units; the labels stand on the right, the controls on the left,
// as a Persian form reads.
namespace look {
inline constexpr glm::vec2 panel{900.f, 660.f};
inline constexpr float row_label_x = 250.f;  // label centre, right of the panel centre
inline constexpr float row_control_x = -160.f;
// Rows fall at -180, -85, 10, 105 and 200, since y grows downward. A sixth would land at 295, on
// top of the close button at 285.
inline constexpr float first_row_y = -180.f, row_step = 95.f;
inline constexpr glm::vec4 backdrop{0.f, 0.f, 0.f, 0.55f};
inline constexpr glm::vec4 window{0.09f, 0.12f, 0.17f, 0.97f};
inline constexpr int canvas_order = 100;  // over the HUD and its pause panel
}  // namespace look

// Offsets are counted from the parent's centre, which is why positions left of it and above it are
// negative.
engine::object& at(engine::object& o, glm::vec2 centre_offset, glm::vec2 size) {
  o.get<engine::rect_transform>()->place({0.5f, 0.5f}, {0.5f, 0.5f}, centre_offset, size);
  return o;
}

engine::ui_text& label(engine::object& parent, const std::string& name, const std::string& text, float y,
                       engine::ref<font_handler> fonts) {
  auto& t = engine::create_text(parent, name, text, 34.f, {380.f, 70.f});
  at(t.owner(), {look::row_label_x, y}, {380.f, 70.f});
  t.align = engine::text_align::right;
  // The words go in twice: once as the text drawn at creation, once as the slots that `lang` picks
  // from when it starts.
  add_lang(t, text, fonts);
  return t;
}

// A labelled switch; `changed` runs on every change the player makes.
engine::ref<engine::toggle> toggle_row(engine::object& win, const std::string& name, const std::string& text,
                                       float y, engine::ref<font_handler> fonts, std::function<void()> changed) {
  label(win, "txt_" + name, text, y, fonts);
  auto& t = engine::create_toggle(win, name, true, {64.f, 64.f});
  at(t.owner(), {look::row_control_x + 150.f, y}, {64.f, 64.f});
  // The new state is dropped because the manager's handlers ask the toggle itself.
  t.on_value_changed = [changed = std::move(changed)](bool) { changed(); };
  return t.handle<engine::toggle>();
}

}  // namespace

setting_mngr* install_settings(engine::world& w) {
  auto* ui = w.find_system<engine::ui_system>();
  // Checked before anything is created, so a refusal leaves no half-built panel in the world.
  // `setting_mngr` uses the profile without checking for it, and this test is what it relies on.
  if (!ui || !w.find_system<engine::profile_system>()) {
    w.log().warning("settings: no UI or no profile; the settings panel is not built");
    return nullptr;
  }
  auto fonts = w.create(font_handler_object).add<font_handler>().handle<font_handler>();
  engine::object& canvas = ui->create_canvas("settings_canvas", look::canvas_order);
  auto& backdrop = engine::create_panel(canvas, "panel_setting", look::backdrop);
  // The backdrop is the object that is shown and hidden; the window is its child and goes with it.
  engine::object& panel = backdrop.owner();
  auto& box = engine::create_image(panel, "setting_window", look::panel, look::window);
  engine::object& win = at(box.owner(), {0, 0}, look::panel);

  auto& title = engine::create_text(win, "txt_setting_title", "تنظیمات", 46.f, {600.f, 80.f});
  at(title.owner(), {0, -270.f}, {600.f, 80.f});
  title.align = engine::text_align::center;
  add_lang(title, "تنظیمات", fonts);

  // The manager gets an object outside the panel, so hiding the panel does not switch off the
  // manager along with it.
  engine::object& mngr_obj = w.create("setting_mngr");
  auto& m = mngr_obj.add<setting_mngr>();
  m.panel_setting = panel.handle();

  float y = look::first_row_y;
  label(win, "txt_quality", "کیفیت تصویر", y, fonts);
  // Read from the right: the highest quality stands nearest the label.
  const char* names[3] = {"کم", "متوسط", "زیاد"};
  // With a width of 140 the buttons span -380 to -240, -230 to -90 and -80 to 60. The label, 380
  // wide around 250, begins at 60, so there is no room to move them right.
  const float xs[3] = {-310.f, -160.f, -10.f};
  engine::ref<setting_mngr> self = m.handle<setting_mngr>();
  for (int i = 0; i < 3; ++i) {
    auto& b = engine::create_button(win, "btn_quality_" + std::to_string(i), names[i], {140.f, 70.f}, 30.f);
    at(b.owner(), {xs[i], y}, {140.f, 70.f});
    // One index ties together the caption, the position, the level and the place in
    // `btn_geraphic_lvl`: 2 is the rightmost button and level 5. Reordering one list means
    // reordering the others and `quality_button_for`.
    const int level = settings_tune::button_levels[size_t(i)];
    b.on_click = [self, level, i] {
      if (auto* s = self.get()) {
        s->changegraphicsetting(level);
        s->setlect_btn_geraphic(i);
      }
    };
    m.btn_geraphic_lvl.push_back(b.owner().handle());
  }

  y += look::row_step;
  m.Toggle_post = toggle_row(win, "toggle_post", "پردازش تصویر", y, fonts, [self] {
    if (auto* s = self.get()) s->on_off_beutify();
  });
  y += look::row_step;
  m.Toggle_effect = toggle_row(win, "toggle_effect", "جلوه‌های آب و هوا", y, fonts, [self] {
    if (auto* s = self.get()) s->on_off_effect();
  });

  y += look::row_step;
  label(win, "txt_volume", "بلندی صدا", y, fonts);
  // Full volume is only the starting position; `show_sound` puts the stored volume in its place.
  auto& vol = engine::create_slider(win, "sld_sound", settings_tune::volume_min, settings_tune::volume_max,
                                    settings_tune::volume_max, {360.f, 36.f});
  at(vol.owner(), {look::row_control_x, y}, {360.f, 36.f});
  // Louder toward the label's side, as the rest of the form reads right to left.
  vol.direction = engine::slider_direction::right_to_left;
  // The direction is set as a plain field after the slider was built, so the slider is refreshed
  // to take it up.
  vol.refresh();
  vol.on_value_changed = [self](float v) {
    if (auto* s = self.get()) s->change_vol(v);
  };
  m.sld_sound = vol.handle<engine::slider>();

  y += look::row_step;
  m.Toggle_snd = toggle_row(win, "toggle_snd", "صدا", y, fonts, [self] {
    if (auto* s = self.get()) s->change_vol_zero_or_100();
  });

  auto& close = engine::create_button(win, "btn_close_setting", "بستن", {220.f, 74.f}, 32.f);
  at(close.owner(), {0, 285.f}, {220.f, 74.f});
  close.on_click = [self] {
    if (auto* s = self.get()) s->close_panel_setting();
  };
  // Hidden last, once the rows are in place.
  panel.set_active(false);
  return &m;
}

}  // namespace game
