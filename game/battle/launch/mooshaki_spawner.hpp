#pragma once
// A launcher: one button of the launcher bar for one missile kind. A press and a drag out over
// the field place the target marker on the ground or the water (on an enemy, for guided kinds);
// the release spends stock and fuel and starts a launch task that creates the kind's missiles
// (or orders its air strike). The launcher's shot is what each of its missiles and air strikes
// is given.
#include <optional>
#include <string>

#include "engine/core/world.hpp"
#include "game/battle/launch/shot.hpp"

namespace engine {
class ui_image;
class ui_text;
struct pointer_event;
}

namespace game {

class launcher_bar;
struct air_strike_order;

class mooshaki_spawner : public engine::component, public shot {
public:
  engine::ref<launcher_bar> myui;
  glm::vec3 target{0.f};
  glm::vec3 mousepos{0.f};
  engine::prefab selecter;                 // the marker's template
  engine::ref<engine::object> selecter_obj;  // this launcher's own marker, made at start
  engine::prefab missile;                  // the missile template; for air strikes the bomb's
  int32_t kamkon = 0;
  bool canset = false;
  bool aiming = false;  // held out over the field: the marker follows the ground under the pointer
  // `black` is the charge gauge: its fill is the part of one shot's fuel the bar holds.
  engine::ref<engine::ui_image> black;
  engine::ref<engine::ui_image> wait_fuel;  // dark veil over the part still to charge
  engine::ref<engine::ui_image> pic;
  engine::ref<engine::ui_text> txt_displayname;
  engine::ref<engine::ui_text> counttext;
  std::string key_count;
  int32_t multiply = 1;
  // The button as built, given back when stock returns after the empty look.
  struct look {
    glm::vec4 pic{1.f}, name{1.f}, count{1.f};
    float count_size = 26.f;
  } stocked_look;
  engine::ref<engine::object> selected_item;
  bool have_tut = false;
  engine::ref<engine::object> tut;  // the hand showing the first shot
  bool tut_done = false;            // a shot has left: the hand never comes back in this battle
  float tut_time = 0.f;
  bool is_aircraft = false;
  bool is_vertical = false;
  bool must_lock_selector = false;
  bool dont_scale_selector = false;

  void on_start() override;
  void on_destroy() override;
  void chkUpdate();
  void update_count();
  int32_t stock() const;

  void on_pointer_down(const engine::pointer_event& e) override;
  void on_drag(const engine::pointer_event& e) override;
  void on_pointer_up(const engine::pointer_event& e) override;
  void on_late_update() override;

  engine::task spawn_missile(glm::vec3 mytarget);
  engine::task spawn_aircraft();

private:
  float marker_scale() const;
  bool tut_wanted() const;
  void play_tut();
  std::optional<glm::vec2> tut_enemy_point(glm::vec2 from) const;
  void look_empty(bool empty);
  void show_marker(bool on);
  void aim(glm::vec2 screen);
  void place(glm::vec3 p, engine::object* hit_object);
  void refuse(const std::string& text);
  bool spend();
  glm::vec3 start_point(glm::vec3 at) const;
  void set_missile_fields(engine::object& m, glm::vec3 at) const;
  air_strike_order strike_order(glm::vec3 from, glm::vec3 to) const;
};

}  // namespace game
