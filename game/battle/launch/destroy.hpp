#pragma once
// Effect objects that remove themselves: the object goes a fixed time after it starts.
#include "engine/core/world.hpp"
#include "game/battle/launch/launch_tunables.hpp"

namespace game {

class destroy : public engine::component {
public:
  double after = launch_tune::effect_self_destroy;
  void on_start() override { owner_world().destroy(owner(), after); }
};

}  // namespace game
