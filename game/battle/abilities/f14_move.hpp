#pragma once
// The air-strike aircraft: flies straight from its start to its end point, drops one bomb from
// each launch point of its models onto the marker's bomb points once it is near the target,
// and goes when it reaches the end.
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "game/battle/launch/launcher_bar.hpp"
#include "game/battle/launch/unit_effects.hpp"

namespace game {

// Stands in for the aircraft's animator: the banking turn played near the end of the flight.
class f14_anim : public engine::component {
public:
  bool boom = false;
  void on_update() override;

private:
  float bank_ = 0;
};

class f14_move : public engine::component {
public:
  struct f14_model {
    engine::ref<engine::object> base_model;
    std::vector<engine::ref<engine::object>> pos_missiles;
  };

  std::string uniqkey;
  glm::vec3 target_end{0.f};
  std::vector<f14_model> all_f14;
  engine::prefab prefab_missile_f14;
  engine::ref<f14_anim> anim;
  engine::ref<engine::object> mycam;
  glm::vec3 hit{0.f};
  std::vector<glm::vec3> hit_bomb;
  bool iam_folower = false;
  engine::ref<engine::object> obj_follow;
  float speed = 40;
  float scale_watersplash = 1;
  glm::vec3 scaledecal{1.f};
  float damage = 0, extera_damage = 0, radius = 0;
  bool sea_mode = false;
  float dist_shoot = 50;
  float dist_anim = 20;
  bool bomb_realese = false;
  unit_effects effects;  // what the bombs' warheads do to the units they hit

  void on_update() override;
  void release_bombs();
};

// The aircraft template: two jets with three launch points each.
engine::prefab make_f14_prefab(engine::world& w);
// Sends one aircraft from `aircraft` on the launcher's order.
f14_move* fly_air_strike(engine::world& w, const engine::prefab& aircraft, const air_strike_order& order,
                         const unit_effects& effects);

}  // namespace game
