#pragma once
// What the launchers of a battle share: the fuel, the cancel zone shown while aiming, the level
// director, the battle HUD's message line and the air strike's aircraft.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "game/battle/launch/shot.hpp"

namespace engine {
class ui_system;
}

namespace game {

class aimanager;
class battle_hud;
class mooshaki_spawner;

// An air strike as the launcher orders it: what the aircraft (`f14_move`) is given. Its shot is
// the launcher's, which the aircraft hands on to its bombs.
struct air_strike_order : shot {
  engine::prefab bomb;  // the bombs it drops, one per bomb point
  glm::vec3 start{0.f};
  glm::vec3 target_end{0.f};
  engine::ref<engine::object> obj_follow;
  glm::vec3 hit{0.f};
  std::vector<glm::vec3> hit_bomb;
};
using air_strike_launch = std::function<void(engine::world&, const air_strike_order&)>;

class launcher_bar : public engine::component {
public:
  engine::ref<battle_hud> myui;
  engine::ref<aimanager> ai;
  engine::ref<engine::object> mycam;
  engine::ref<engine::object> img_cancel_shoot;
  engine::ref<engine::object> content_btn_missile_spawner;
  std::vector<engine::ref<mooshaki_spawner>> list_missile_selected;
  float naftcount = 0;
  // The bar refreshes its launchers every frame of the match; a HUD that calls their
  // chkUpdate() itself turns this off.
  bool refresh_launchers = true;
  air_strike_launch fly_air_strike;  // unset in a battle without the aircraft: air strikes are refused

  // True when the cancel zone is under the screen point (where the pointer was released).
  bool IsPointerOverSpecificUI(glm::vec2 screen_point) const;
  void show_cancel(bool on) const;
  void show_msg_missile_end(const std::string& text) const;
  int lvl() const;
  // The director's mode is sea.
  bool sea_level() const;
  engine::ui_system* ui() const;

  // The launchers' per-frame refresh while the match runs.
  void on_update() override;
};

}  // namespace game
