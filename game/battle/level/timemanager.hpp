#pragma once
// The match timer: counts the level's game time down in whole seconds, starts the rampage when
// a third is left, plays the 30-second warning and, at zero, stops the spawners and hands the
// verdict to the director.
#include <functional>
#include <string>

#include "engine/core/world.hpp"

namespace engine {
class ui_text;
}

namespace game {

class aimanager;
class battle_hud;

// Seconds as the timer shows them: "mm:ss".
std::string clock_text(int32_t seconds);

class timemanager : public engine::component {
public:
  engine::ref<aimanager> ai;
  engine::ref<battle_hud> myui;
  std::string txt_time;                              // the time display
  std::function<void(const std::string&)> show_time;  // the display's text element
  int32_t time = 0;
  int32_t min = 0, sec = 0;
  int32_t time_start = 0;
  int32_t time_rage = 0;
  bool rampage_activated = false;
  bool sec30_activated = false;
  engine::ref<engine::object> rampage_obj;
  std::function<void()> start_30_sec;  // the sound manager's warning

  void Start_time();
  void rampage();

private:
  engine::task timer();
  void set_display(const std::string& text);
  void time_up();
};

// The floating score a destroyed unit leaves behind: shows the payout, grows, disappears. It is
// drawn as text on a world canvas of its own, where the unit died, turned with the label.
class score_show : public engine::component {
public:
  engine::ref<engine::object> cam;
  std::string txt;
  float font_size = 6.f;
  glm::vec4 colour{1, 1, 1, 1};

  void show_func(float score);
  // The text drawn, once shown.
  engine::ui_text* label() const;

private:
  engine::task grow();
  void draw();
  engine::ref<engine::ui_text> label_;
};

}  // namespace game
