#pragma once
// The items that send the player's missiles elsewhere, each missile once (the first one wins):
// the radar breaks a guided missile's lock and sends it to a random point near the radar, the
// grabber pulls a missile toward itself.
#include "engine/core/world.hpp"

namespace game {

class ai_movement;
class shelikmissile;

class radar_mngr : public engine::component {
public:
  engine::ref<ai_movement> my_ai;
  engine::ref<engine::object> dish;  // turns while the owner lives

  void on_update() override;
  void on_trigger_enter(const engine::trigger_contact& c) override;
};

class missile_grabber : public engine::component {
public:
  engine::ref<ai_movement> my_ai;

  void on_trigger_enter(const engine::trigger_contact& c) override;
};

// The point a radar at `radar` sends a missile to for the drawn angle `degrees`: on the ground,
// on a ring around the radar.
glm::vec3 radar_diversion_point(glm::vec3 radar, float degrees);

}  // namespace game
