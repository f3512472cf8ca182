#pragma once
// A burning area: every live enemy unit standing in its trigger volume keeps burning.
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "game/battle/launch/unit_effects.hpp"

namespace game {

class fire_damage : public engine::component {
public:
  std::string keyitem;
  float damage = 0;
  unit_effects effects;
  void on_trigger_stay(const engine::trigger_contact& c) override;

private:
  // Without the burn wired, each unit's request is reported once, not on every physics step.
  std::vector<int> reported_;
};

}  // namespace game
