#pragma once
// A burning area: every live enemy unit standing in its trigger volume keeps burning.
#include <string>

#include "engine/core/world.hpp"
#include "game/battle/unit_effects.hpp"

namespace game {

class fire_damage : public engine::component {
public:
  std::string keyitem;
  float damage = 0;
  unit_effects effects;
  void on_trigger_stay(const engine::trigger_contact& c) override;
};

}  // namespace game
