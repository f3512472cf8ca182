#pragma once
// A burning area: every live enemy unit standing in its trigger volume keeps burning.
#include <string>

#include "engine/core/world.hpp"

namespace game {

class fire_damage : public engine::component {
public:
  std::string keyitem;
  float damage = 0;
  // Every step a unit stays inside keeps its burning topped up.
  void on_trigger_stay(const engine::trigger_contact& c) override;
};

}  // namespace game
