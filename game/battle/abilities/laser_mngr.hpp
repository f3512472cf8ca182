#pragma once
// The laser an enemy unit carries: armed one second, disarmed the next, it burns every missile
// of the listed kinds that enters its volume, several at once.
#include <string>
#include <vector>

#include "engine/core/world.hpp"

namespace engine {
class line_view;
}

namespace game {

class ai_movement;

class laser_mngr : public engine::component {
public:
  engine::ref<ai_movement> my_ai;
  engine::ref<engine::object> loole_laser;
  engine::ref<engine::line_view> laser_render;
  engine::ref<engine::object> laser_start;
  engine::prefab prefab_explode;
  bool laser_active = false;
  std::vector<std::string> item_can_destroy;

  void toggle_active();
  void on_start() override;
  void on_trigger_enter(const engine::trigger_contact& c) override;

private:
  engine::task beam(glm::vec3 at);
};

}  // namespace game
