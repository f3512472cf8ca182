#pragma once
// What the UI asks the renderer to draw, back to front. Each quad is a screen rectangle with a
// colour and a texture region; a filled image keeps its fill so the renderer can cut it with
// quad_triangles(), and glyphs sample a page of the UI's glyph atlas instead of a texture.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/text/glyph_atlas.hpp"
#include "engine/ui/ui_types.hpp"

namespace engine {

class object;

enum class quad_source {
  texture,     // `texture` names a renderer texture; 0 is plain white
  atlas_page,  // `texture` is a page index of ui_system::atlas(), 8-bit coverage
};

struct ui_quad {
  ui_rect rect;             // screen pixels
  glm::vec4 color{1.f};     // alpha already multiplied by the canvas groups
  quad_source source = quad_source::texture;
  uint32_t texture = 0;
  uv_rect uv{0.f, 0.f, 1.f, 1.f};  // u0,v0 at the rectangle's top-left corner
  fill_method fill = fill_method::none;
  float fill_amount = 1.f;
  fill_origin origin = fill_origin::left;
  bool clockwise = true;
  bool clipped = false;     // draw only inside `clip` (a scissor rectangle)
  ui_rect clip;
  const object* element = nullptr;  // who asked for it; valid until the end of the frame
};

struct ui_vertex {
  glm::vec2 position;  // screen pixels
  glm::vec2 uv;
  glm::vec4 color;
};

// Appends the quad as triangles, its fill applied: a horizontal or vertical fill shortens the
// rectangle and its texture region together, a radial fill becomes a fan around the centre
// that reaches the rectangle's edge. Nothing is appended for an empty fill.
void quad_triangles(const ui_quad& q, std::vector<ui_vertex>& out);

// One draw call: a run of consecutive quads that sample the same texture under the same clip.
struct ui_batch {
  quad_source source = quad_source::texture;
  uint32_t texture = 0;
  bool clipped = false;
  ui_rect clip;
  uint32_t first_vertex = 0;
  uint32_t vertex_count = 0;
};

// The whole list as triangles and the draw calls over them, in draw order. Merging only
// neighbours keeps the order, so overlapping elements still stack as the hierarchy says.
void batch_quads(std::span<const ui_quad> quads, std::vector<ui_vertex>& vertices, std::vector<ui_batch>& batches);

}  // namespace engine
