/*
 * Holds a scene that the constructor fills once and update() then changes in place through the
 * handles kept here. A caller steps it with update(), then passes scene() and a camera to the
 * renderer. The handles belong to scene_, and the renderer is held by reference, so it must
 * outlive the battlefield.
 */
#pragma once
// The demonstration battlefield, built only from the renderer's public interface.

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/render/renderer.hpp"

namespace demo {

struct unit {
  engine::slot_handle item;
  engine::slot_handle shadow;
  engine::slot_handle health;
  glm::vec3 position{0.0f};
  float heading = 0.0f;  // radians about +Y
  float speed = 0.0f;
};

class battlefield {
 public:
  battlefield(engine::renderer& r, std::uint64_t seed);
  // Call it once before the first render: jets and missiles are built with identity transforms and
  // get their places here.
  void update(float dt);
  engine::render_scene& scene() { return scene_; }
  const engine::camera_params& camera() const { return camera_; }
  // Returns a separate camera, so the shaking does not build up in camera_.
  engine::camera_params shaken_camera() const { return shake_.apply(camera_); }

 private:
  float ground_height(float x, float z) const;
  void build_terrain();
  void build_props();
  void build_units();
  void build_effects();
  void update_arc();

  engine::renderer& renderer_;
  engine::render_scene scene_;
  engine::camera_params camera_;
  engine::camera_shake shake_;
  std::uint64_t seed_;
  float time_ = 0.0f;
  int frame_ = 0;
  std::vector<unit> tanks_;
  struct flyer {
    engine::slot_handle item;
    engine::slot_handle trail;
    glm::vec3 centre;
    float radius, angle, speed, height;
  };
  std::vector<flyer> jets_;
  struct missile_flight {
    engine::slot_handle item;
    engine::slot_handle trail;
    engine::slot_handle blast;
    engine::slot_handle blast_smoke;
    glm::vec3 from, to;
    // Seconds into the current flight and its full length; t has no default and is set when the
    // missile is built.
    float t, duration;
    int shots = 0;
  };
  std::vector<missile_flight> missiles_;
  std::deque<engine::slot_handle> scorches_;  // oldest first, a bounded number
  void build_missiles();
  void update_missiles(float dt);
  engine::slot_handle arc_glow_, arc_core_, sparks_;
  glm::vec3 arc_from_{0.0f}, arc_to_{0.0f};
  engine::mesh_handle tank_mesh_;
};

}  // namespace demo
