#pragma once
// How the abilities and items look: the effect objects of a unit's effects holder, the items'
// models, tracer, beam and arc, the shot-down burst, and the air-strike aircraft.
#include <string>
#include <vector>

#include "engine/core/world.hpp"

namespace engine {
struct particle_settings;
}

namespace game {

class ai_movement;
class health_bar_mngr;

// Draws the health bar's status icons as small coloured squares in a row above the bar.
class bar_icons : public engine::component {
public:
  // In the order of the bar's icon flags; switched on and off by this component alone.
  std::vector<engine::ref<engine::object>> icons;
  void on_late_update() override;

private:
  const health_bar_mngr* bar_ = nullptr;  // on the same object, so it lives as long
  // Bit i: icon i was last switched on. Only a flag that moved reaches for its icon, so a
  // battle of thousands does not walk every icon object every frame.
  uint32_t shown_ = 0;
};
// Adds the icon row to `u`'s health bar, unless it has one.
void add_bar_icons(ai_movement& u);

// Gives `u` an effects holder with its six effect objects (all off) and the black material,
// unless it has one.
void add_effect_holder(ai_movement& u);

// A child of `parent` drawn with a generated mesh in one colour.
engine::object& mesh_child(engine::object& parent, const char* name, const std::string& mesh_name,
                           glm::vec3 at, glm::vec3 size, glm::vec4 colour, bool round = false);
// A line child (world-space points) of one colour, off until used.
engine::object& line_child(engine::object& parent, const char* name, glm::vec4 colour, float width);
// A range ring of `radius` around `parent`, just above the ground (height 0).
void add_range_ring(engine::object& parent, float radius, glm::vec4 colour);

engine::prefab shot_down_burst();
engine::prefab electric_arc();

}  // namespace game
