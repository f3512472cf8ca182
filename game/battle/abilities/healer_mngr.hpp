#pragma once
// The healer an enemy unit carries: heals every damaged live unit that stays in its volume,
// other healers excepted.
#include "engine/core/world.hpp"

namespace game {

class ai_movement;

class healer_mngr : public engine::component {
public:
  engine::ref<ai_movement> myai;
  float heal_amount = 0;

  void on_trigger_stay(const engine::trigger_contact& c) override;
};

}  // namespace game
