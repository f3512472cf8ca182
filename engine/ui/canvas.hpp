#pragma once
// A canvas is the root of one UI tree. A screen canvas is laid out over the whole screen, its
// elements sized in canvas units: pixels of the reference resolution (1920x1080), scaled to the
// screen. A world canvas stands in the battlefield instead (health bars, floating labels): a
// rectangle of `size` canvas units placed by its object's world transform, `world_scale` world
// units per canvas unit, drawn by the 3D pass and never hit by the pointer.
#include "engine/core/join_list.hpp"
#include "engine/core/object.hpp"
#include "engine/ui/ui_types.hpp"

namespace engine {

inline constexpr glm::vec2 k_reference_resolution{1920.f, 1080.f};

// Screen pixels per canvas unit. match 0 follows the width, 1 the height, and values between
// blend the two on a logarithmic scale (0.5 on a screen twice as wide and equally tall gives
// sqrt(2), never favouring one axis by accident).
float canvas_scale(glm::vec2 screen, glm::vec2 reference, float match);

enum class render_mode { screen, world };

class canvas : public component, public ui_passive {
public:
  render_mode mode = render_mode::screen;
  // Canvases draw in ascending order, later ones on top; equal orders keep creation order.
  int sort_order = 0;
  glm::vec2 reference = k_reference_resolution;
  // Height by default: phones are mostly wider than 16:9, and matching the height keeps every
  // button the size it was designed at while corner-anchored parts move apart.
  float match = 1.f;

  // World canvases only. The canvas object's rect transform pivot is the point of the
  // rectangle that sits at the object's position.
  glm::vec2 size{100.f, 100.f};
  float world_scale = 0.01f;

  bool in_world() const { return mode == render_mode::world; }

  void on_enable() override;
  void on_disable() override;

private:
  friend class join_list<canvas>;
  uint64_t listing_ = 0;  // its place in the UI's list of canvases while listed there, else 0
};

// Applies to its object and everything below it.
class canvas_group : public component, public ui_passive {
public:
  float alpha = 1.f;
  bool interactable = true;
  bool blocks_raycasts = true;
};

// Whether every enabled group from `o` up to its root lets controls act. (Alpha and
// blocks_raycasts are gathered during layout instead, on the way down.)
bool group_interactable(const object& o);

}  // namespace engine
