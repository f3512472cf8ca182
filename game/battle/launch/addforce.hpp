#pragma once
// A push around its object while the primary pointer button is held: every loose body nearby
// is thrown away and upward.
#include "engine/core/world.hpp"

namespace game {

class addforce : public engine::component {
public:
  float radius = 5.f;
  float power = 10.f;
  void on_update() override;
};

}  // namespace game
