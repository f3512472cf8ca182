#pragma once
// Constant motion: moves its object by a fixed velocity every second of game time.
#include "engine/core/world.hpp"

namespace engine {

class mover : public component {
public:
  vec3 velocity{0.f};
  bool local_space = false;  // velocity along the object's own axes

  void on_update() override {
    object& o = owner();
    vec3 step = velocity * float(owner_world().clock().delta());
    o.translate(local_space ? o.rotation() * step : step);
  }
};

}  // namespace engine
