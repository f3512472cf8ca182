#pragma once
// The air-strike aircraft: flies its order straight from its start to its end point, drops one
// bomb from each launch point of its models onto the marker's bomb points once it is near the
// target, and goes when it reaches the end. Each bomb is given the order's shot but for its extra
// damage and torpedo flag, which stay its own template's.
#include <vector>

#include "engine/core/world.hpp"
#include "game/battle/launch/launcher_bar.hpp"

namespace game {

// The aircraft's banking turn, played near the end of the flight.
class f14_anim : public engine::component {
public:
  bool boom = false;
  void on_update() override;

private:
  float bank_ = 0;
};

class f14_move : public engine::component, public air_strike_order {
public:
  struct f14_model {
    engine::ref<engine::object> base_model;
    std::vector<engine::ref<engine::object>> pos_missiles;
  };

  std::vector<f14_model> all_f14;
  engine::ref<f14_anim> anim;
  float dist_shoot = 50;
  float dist_anim = 20;
  bool bomb_realese = false;

  void on_update() override;
  void release_bombs();
};

// The aircraft template: two jets with three launch points each.
engine::prefab make_f14_prefab(engine::world& w);
// Sends one aircraft from `aircraft` on the launcher's order.
f14_move* fly_air_strike(engine::world& w, const engine::prefab& aircraft, const air_strike_order& order);

}  // namespace game
