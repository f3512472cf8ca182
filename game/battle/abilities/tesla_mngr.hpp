#pragma once
// The electric tower an enemy unit carries: from 22 s on, once a second, it speeds up every
// live enemy unit within its radius once (not ambulances, not other towers) and draws an arc
// to it; it stops for good once its owner is dead.
#include "engine/core/world.hpp"

namespace game {

class ai_movement;

class tesla_mngr : public engine::component {
public:
  engine::ref<ai_movement> my_ai;
  engine::prefab prefab_electric;  // the arc: a particle emitter with an edge shape
  float radius = 0;

  void zap();
  void on_start() override;

private:
  void draw_arc(glm::vec3 to);
};

}  // namespace game
