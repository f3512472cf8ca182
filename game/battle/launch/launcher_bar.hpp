#pragma once
// What the launchers need from the battle HUD until the full HUD carries it: the fuel, the
// cancel zone shown while aiming, the level director, the message line, the warheads' hooks
// into the units' abilities and the air strike's aircraft.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "game/battle/launch/unit_effects.hpp"

namespace engine {
class ui_system;
}

namespace game {

class aimanager;
class battle_hud;
class mooshaki_spawner;

// An air strike as the launcher orders it: what the aircraft (`f14_move`) is given.
struct air_strike_order {
  engine::prefab bomb;  // the bombs it drops, one per bomb point
  glm::vec3 start{0.f};
  glm::vec3 target_end{0.f};
  std::string uniqkey;
  bool iam_folower = false;
  engine::ref<engine::object> obj_follow;
  glm::vec3 hit{0.f};
  std::vector<glm::vec3> hit_bomb;
  glm::vec3 scaledecal{1.f};
  float scale_watersplash = 1.f;
  float speed = 40.f;
  float radius = 0;
  float damage = 0;
  float extera_damage = 0;
  engine::ref<engine::object> mycam;
  bool sea_mode = false;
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
  unit_effects effects;
  air_strike_launch fly_air_strike;  // unset until the aircraft exist: air strikes are refused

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
