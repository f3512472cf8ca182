#include "game/battle/level/timemanager.hpp"

#include <cstdio>

#include "engine/ui/builders.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/level/battle_hud.hpp"
#include "game/battle/level/battle_tunables.hpp"

namespace game {

namespace {
constexpr std::string_view time_label = " زمان: ";
constexpr std::string_view destroy_the_rest = "دشمنان باقی مانده را نابود کنید";

// The score label's canvas: its font in canvas units is the label's font size times this, at
// `label_world_scale` world units each, so the first size stands 3 world units tall: readable
// from the battle camera across the whole field.
constexpr float label_canvas_per_font = 10.f;
constexpr float label_world_scale = 0.05f;
constexpr glm::vec2 label_canvas_size{400.f, 140.f};

std::string clock_text(int minutes, int seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutes, seconds);
  return buf;
}

bool has_rampage(lvl_design::chalesh_mode m) {
  return m != lvl_design::chalesh_mode::commonder && m != lvl_design::chalesh_mode::victory;
}
}  // namespace

std::string clock_text(int32_t seconds) { return clock_text(seconds / 60, seconds % 60); }

void timemanager::set_display(const std::string& text) {
  txt_time = text;
  if (show_time) show_time(text);
}

void timemanager::Start_time() {
  auto* d = ai ? ai->design() : nullptr;
  if (!d) return;
  time = time_start = d->game_time;
  time_rage = d->game_time / 3;
  min = time / 60;
  sec = time % 60;
  set_display(std::string(time_label) + clock_text(min, sec));
  start_task(timer(), "timer");
}

engine::task timemanager::timer() {
  while (true) {
    if (time <= 0) {
      time_up();
      co_return;
    }
    auto* ui = myui.get();
    auto* director = ai.get();
    if (ui && director && !ui->game_end) {
      if (!ui->game_pause) {
        --time;
        min = time / 60;
        sec = time % 60;
        set_display(clock_text(min, sec));
      }
      if (time < time_rage && has_rampage(director->game_mode)) {
        if (!rampage_activated) {
          rampage_activated = true;
          rampage();
        }
        if (time <= tune::warning_seconds && !sec30_activated) {
          sec30_activated = true;
          owner_world().events().emit("state", {{"unit", "timer"}, {"state", "warning"}, {"phase", "start"}});
          if (start_30_sec) start_30_sec();
        }
      }
    }
    co_await engine::seconds{1.0};
  }
}

void timemanager::time_up() {
  auto* director = ai.get();
  if (!director) return;
  director->cancel_all_spawner();
  if (has_rampage(director->game_mode))
    if (auto* ui = myui.get()) ui->show_msg_missile_end(std::string(destroy_the_rest));
  director->start_chk_win();
}

void timemanager::rampage() {
  auto* director = ai.get();
  auto* d = director ? director->design() : nullptr;
  if (!d) return;
  const double s = std::max(double(d->spawn_in_sec), tune::min_spawn_period);
  // A second series beside the one that runs doubles the list's spawn rate.
  if (!d->list_normal_ai.empty()) director->repeat(&aimanager::spawn_random_normal_ai, 0, s);
  if (!d->list_especial_ai.empty()) director->repeat(&aimanager::spawn_random_special_ai, 0, s);
  if (!d->list_sea_ai.empty()) director->repeat(&aimanager::spawn_random_sea_ai, 0, s);
  owner_world().events().emit("state", {{"unit", "timer"}, {"state", "rampage"}, {"phase", "start"}});
  if (auto* banner = rampage_obj.get()) banner->set_active(true);
}

void score_show::show_func(float score) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", double(score));
  txt = buf;
  // Turned to the camera as the camera sees it (square to its view, not to its position), so
  // that the digits stand upright on the screen wherever the unit died.
  if (auto* c = cam.get()) owner().look_at(owner().position() - c->forward());
  draw();
  start_task(grow(), "score_label");
}

engine::ui_text* score_show::label() const { return label_.get(); }

void score_show::draw() {
  if (!label_)
    label_ = engine::create_world_label(owner(), "txt", txt, font_size * label_canvas_per_font, label_canvas_size,
                                        label_world_scale)
                 .handle<engine::ui_text>();
  engine::ui_text* t = label_.get();
  t->text = txt;
  t->color = colour;
  t->font_size = font_size * label_canvas_per_font;
  t->direction = engine::base_direction::ltr;
}

engine::task score_show::grow() {
  for (int i = 0; i < tune::label_steps; ++i) {
    co_await engine::seconds{tune::label_step};
    font_size += tune::label_growth;
    draw();
  }
  co_await engine::seconds{tune::label_hold};
  owner_world().destroy(owner());
}

}  // namespace game
