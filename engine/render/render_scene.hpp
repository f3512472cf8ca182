#pragma once
// The retained scene a renderer draws: plain data that game-side glue fills and updates
// every frame. Nothing here touches GL, so it can be built and checked without a display.

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/billboards.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/slot_list.hpp"
#include "engine/render/texture_handle.hpp"

namespace engine {

struct material {
  glm::vec4 base_color{1.0f};  // multiplies vertex colour and texture; alpha used when transparent
  texture_handle texture;
  glm::vec3 emission{0.0f};
  bool emission_enabled = false;  // emission is kept while off, so it can blink on and off
  float specular = 0.15f;
  float shininess = 24.0f;
  bool transparent = false;
  bool unlit = false;

  friend bool operator==(const material&, const material&) = default;
};

// A mesh drawn with one material per submesh. Items with the same mesh and equal materials
// are drawn together in one instanced call.
struct render_item {
  mesh_handle mesh;
  std::vector<material> materials;
  glm::mat4 transform{1.0f};
  bool visible = true;
};

struct directional_light {
  glm::vec3 direction{-0.4f, -1.0f, -0.3f};  // the way the light travels
  glm::vec3 color{1.0f, 0.96f, 0.88f};
  float intensity = 1.0f;
};

struct point_light {
  glm::vec3 position{0.0f};
  glm::vec3 color{1.0f, 0.7f, 0.4f};
  float intensity = 1.0f;
  float range = 10.0f;  // light reaches zero here
};

enum class fog_mode { none, linear, exponential };

struct fog_settings {
  fog_mode mode = fog_mode::linear;
  glm::vec3 color{0.72f, 0.8f, 0.86f};
  float start = 60.0f;
  float end = 220.0f;
  float density = 0.01f;  // exponential
};

struct cloud_shadow_settings {
  bool enabled = true;
  float scale = 0.025f;       // noise frequency per world unit
  float darkness = 0.35f;     // 0..1 of sunlight taken away under a cloud
  float coverage = 0.5f;      // 0..1
  glm::vec2 wind{2.0f, 1.0f}; // world units per second
};

struct environment {
  directional_light sun;
  glm::vec3 ambient{0.38f, 0.42f, 0.5f};         // from the sky
  glm::vec3 ambient_ground{0.22f, 0.2f, 0.16f};  // bounce from below
  fog_settings fog;
  cloud_shadow_settings clouds;
  glm::vec3 sky_zenith{0.33f, 0.55f, 0.82f};
  glm::vec3 sky_horizon{0.72f, 0.8f, 0.86f};
  float time = 0.0f;  // seconds; drives clouds
};

struct line_renderer {
  std::vector<glm::vec3> points;
  float width = 0.2f;
  glm::vec4 color{1.0f};
  bool world_space = true;      // false: points are local to `transform`
  glm::mat4 transform{1.0f};
  blend_mode blend = blend_mode::additive;
  bool soft_edges = true;       // fade across the width for a glowing look
};

// A coloured or textured quad laid flat just above the ground.
struct decal {
  glm::vec3 centre{0.0f};
  glm::vec2 size{1.0f};
  float rotation_radians = 0.0f;
  glm::vec4 color{1.0f};
  texture_handle texture;  // empty: a soft round blot (shadows, scorch marks)
  float lift = 0.03f;
};

// A camera-facing quad from a texture atlas: labels and icons over units. Single-channel
// atlases read as coverage (white text tinted by color).
struct sprite {
  glm::vec3 anchor{0.0f};
  glm::vec2 offset{0.0f};  // in the quad's plane, world units
  glm::vec2 size{1.0f};
  glm::vec4 uv_rect{0.0f, 0.0f, 1.0f, 1.0f};
  glm::vec4 color{1.0f};
  texture_handle texture;  // empty: plain colour
};

// A flat panel standing in the battlefield (a world-space UI canvas: health bars, floating
// labels): triangles in the panel's own draw order, each run sampling one texture (empty:
// plain colour; a single-channel texture reads as coverage, for glyph atlas pages). Drawn after
// the opaque geometry with depth test and alpha blending, so hills hide bars, far panels first.
struct world_quad_run {
  texture_handle texture;
  std::uint32_t first = 0;  // into the panel's vertices
  std::uint32_t count = 0;
};

struct world_quad_panel {
  glm::vec3 centre{0.0f};  // for ordering panels far to near
  std::vector<sprite_vertex> vertices;  // triangle list
  std::vector<world_quad_run> runs;
};

struct render_scene {
  slot_list<render_item> items;
  slot_list<line_renderer> lines;
  slot_list<particle_system> particles;
  slot_list<decal> decals;
  slot_list<bar> bars;
  slot_list<sprite> sprites;
  std::vector<point_light> point_lights;  // the renderer uses the first few (quality decides)
  // Rebuilt every frame by whoever owns the world-space UI, just before drawing.
  std::vector<world_quad_panel> world_quads;
  environment env;

  // Advances time-driven parts: particles and the clock behind clouds.
  void update(float dt, float particle_scale = 1.0f);
};

}  // namespace engine
