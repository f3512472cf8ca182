#pragma once
// The battlefield's scene objects, made from the layout: the grounds and their navigation
// mesh, the spawn and target points, the border and end volumes, the commander's points, the
// blockers, the flare, the weather, the light and the camera.
#include <vector>

#include "engine/core/world.hpp"
#include "engine/nav/nav_mesh.hpp"
#include "game/battle/field/battlefield_layout.hpp"

namespace game {

class marzmanager;

// Switches its navigation obstacle with its object, so that deactivating a blocker opens the
// way through it.
class navmesh_blocker : public engine::component {
public:
  engine::nav_obstacle_id obstacle;
  void on_enable() override { apply(true); }
  void on_disable() override { apply(false); }

private:
  void apply(bool on);
};

// The scene's sun: writes its direction (the object's forward), colour and intensity into the
// render scene every frame.
class directional_light : public engine::component {
public:
  glm::vec3 colour{1.f, 0.96f, 0.88f};
  float intensity = 0.85f;
  void on_late_update() override;
};

struct battlefield_objects {
  std::vector<engine::ref<engine::object>> grounds;
  std::vector<engine::ref<engine::object>> spawn_points, target_points, commander_points, blockers;
  engine::ref<engine::object> marz, end_volume, end_volume_retreat;
  engine::ref<marzmanager> border;
  engine::ref<engine::object> pos_missile_spawn, pos_start_f14, pos_end_f14;
  engine::ref<engine::object> monavar, endmonavar;
  engine::ref<engine::object> snow, rain, abr;
  engine::ref<engine::object> light;
  engine::ref<engine::object> camera;
};

// Builds everything under `root`. The navigation mesh is made for ground `nav_ground` (the one
// the level will show; the first ground when that index is not on the list).
battlefield_objects build_battlefield(engine::world& w, engine::object& root,
                                      const battlefield_layout& layout, int nav_ground);

}  // namespace game
