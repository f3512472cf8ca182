#pragma once
// The night flare: sweeps the battlefield, reveals the live enemy units it passes for a while,
// and starts over from where it began when it reaches the end of its sweep.
#include "engine/core/world.hpp"

namespace game {

class monavar : public engine::component {
public:
  glm::vec3 firstpos{0.f};

  void on_start() override;
  void on_trigger_enter(const engine::trigger_contact& c) override;
};

}  // namespace game
