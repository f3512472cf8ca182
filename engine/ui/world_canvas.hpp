#pragma once
// Where a world canvas lies in the battlefield, and the rule that keeps it readable.
//
// Canvas units run x right and y down over the canvas rectangle, as on the screen. On the
// canvas object they map to local -X for canvas right and +Y for canvas up, at world_scale
// world units per unit, with the canvas pivot at the object's origin: canvas right is the
// object's own right as this engine reads it (a camera object looking along +Z sees its local
// -X on its right), so a canvas reads as designed to a viewer looking the way its +Z points.
// Turned with look_at, +Z points at the camera and the picture is mirrored unless the x scale
// is -1 (the game's habit).
//
// Readability: text must never read mirrored, whichever way the canvas is turned or scaled.
// When the canvas, after its world transform, would show the eye a mirror image of its layout
// (seen from its back, or mirrored by a negative scale: on the screen these are the same
// thing), it is drawn reflected across the vertical line through its pivot. The eye then sees
// the layout exactly as designed: Persian reads right to left with unmirrored letters, a bar
// that fills from the left fills from the viewer's left. Upside down (a canvas rolled half a
// turn) is not mirrored and is left as it is.
#include <glm/glm.hpp>

#include "engine/ui/canvas.hpp"

namespace engine {

struct canvas_plane {
  glm::mat4 world{1.f};  // the canvas object's world matrix, scale included
  glm::vec2 size{100.f};
  glm::vec2 pivot{0.5f};
  float world_scale = 0.01f;
  bool flipped = false;  // drawn reflected across the pivot's vertical line

  // A point of the canvas rectangle (canvas units, y down) in the world.
  glm::vec3 to_world(glm::vec2 canvas_point) const;
  glm::vec3 origin() const { return glm::vec3(world[3]); }
  glm::vec3 centre() const { return to_world(size * 0.5f); }
  // World directions of canvas right and canvas up, as drawn.
  glm::vec3 right_axis() const;
  glm::vec3 up_axis() const;
};

// The plane of a world canvas from its object's current transform, not yet flipped.
canvas_plane plane_of(const canvas& c);

// Whether the eye at `eye` would see the plane's layout mirrored (right and up, as drawn, make
// a left-handed pair on its screen). False edge-on.
bool mirrored_for(const canvas_plane& p, glm::vec3 eye);

// The plane as it should be drawn for that eye: flipped when it would read mirrored.
canvas_plane facing_plane(const canvas& c, glm::vec3 eye);

}  // namespace engine
