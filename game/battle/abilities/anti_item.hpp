#pragma once
// The anti-air gun an enemy unit carries: armed one second, disarmed the next, it shoots down
// one missile at a time that enters its volume, by the kinds it is told to spare or to hit.
#include <string>
#include <vector>

#include "engine/core/world.hpp"

namespace engine {
class line_view;
}

namespace game {

class ai_movement;

class anti_item : public engine::component {
public:
  engine::ref<ai_movement> my_ai;
  engine::ref<engine::object> base_anti_air, loole_anti_air;
  engine::ref<engine::object> trace;  // a line_view from the barrel to the missile
  engine::prefab prefab_explode;
  bool anti_obj_active = false;
  // Set: only the kinds in nm_selected are shot; clear: every kind but them.
  bool only_item_can = false;
  std::vector<std::string> nm_selected;
  bool target_lock = false;

  bool may_destroy(const std::string& missile_kind) const;
  void toggle_active();

  void on_start() override;
  void on_trigger_enter(const engine::trigger_contact& c) override;

private:
  engine::task shoot(engine::ref<engine::object> missile);
};

}  // namespace game
