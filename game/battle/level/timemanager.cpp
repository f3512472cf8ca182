#include "game/battle/level/timemanager.hpp"

#include <cstdio>

#include "game/battle/level/aimanager.hpp"
#include "game/battle/level/battle_hud.hpp"
#include "game/battle/level/battle_tunables.hpp"

namespace game {

namespace {
constexpr std::string_view time_label = " زمان: ";
constexpr std::string_view destroy_the_rest = "دشمنان باقی مانده را نابود کنید";

std::string clock_text(int minutes, int seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutes, seconds);
  return buf;
}

bool has_rampage(lvl_design::chalesh_mode m) {
  return m != lvl_design::chalesh_mode::commonder && m != lvl_design::chalesh_mode::victory;
}
}  // namespace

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
  if (auto* c = cam.get()) owner().look_at(c->position());
  start_task(grow(), "score_label");
}

engine::task score_show::grow() {
  for (int i = 0; i < tune::label_steps; ++i) {
    co_await engine::seconds{tune::label_step};
    font_size += tune::label_growth;
  }
  co_await engine::seconds{tune::label_hold};
  owner_world().destroy(owner());
}

}  // namespace game
