/*
 * Turns the rectangles in battlefield.json into thin box colliders for aiming. add_aim_surfaces
 * reads the layout and matches its grounds to the director's by index, and add_surface builds one
 * box under the matching ground, or none if the physics system lacks the layer.
 */
#include "game/battle/launch/aim_surfaces.hpp"

#include "engine/physics/collider.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/field/battlefield_layout.hpp"

namespace game {

namespace {
constexpr float surface_thickness = 1.f;

void add_surface(engine::world& w, engine::physics_system& physics, engine::object& ground, const layout_area& a) {
  auto layer = physics.layers().find(a.area == "water" ? "water" : "ground");
  if (!layer) return;
  engine::object& o = w.create("aim_surface_" + a.area, &ground);
  o.layer = *layer;
  const glm::vec2 centre = (a.min + a.max) * 0.5f, half = (a.max - a.min) * 0.5f;
  // The centre lies half a thickness below a.y so that the top face is exactly at a.y: for 2 and a
  // thickness of 1, the centre is 1.5.
  o.set_position({centre.x, a.y - surface_thickness * 0.5f, centre.y});
  auto& c = o.add<engine::collider>();
  engine::box_shape b;
  b.half_extents = {half.x, surface_thickness * 0.5f, half.y};
  c.geometry = b;
  // Added to a live object, the collider is already in the world with its default shape.
  c.refresh();
}
}  // namespace

bool add_aim_surfaces(engine::world& w, aimanager& ai) {
  auto* physics = w.find_system<engine::physics_system>();
  auto text = read_content_file(content_dir() / "battlefield.json");
  auto layout = parse_battlefield_layout(text ? *text : std::string());
  if (!physics || !layout) {
    w.log().error("launchers: no aiming surfaces: " + (layout ? std::string("no physics") : layout.error));
    return false;
  }
  const auto& grounds = layout.value->grounds;
  // Stops at the shorter list, and a ground that no longer exists is skipped.
  for (size_t i = 0; i < grounds.size() && i < ai.list_ground_and_sea.size(); ++i)
    if (engine::object* g = ai.list_ground_and_sea[i].get())
      for (const auto& a : grounds[i].areas) add_surface(w, *physics, *g, a);
  return true;
}

}  // namespace game
