#pragma once
// Hands the UI's world canvases to the 3D renderer: every frame, just before the scene is drawn,
// they are built for the camera that draws it and put into render_scene::world_quads, and the
// UI's glyph atlas pages are mirrored into renderer textures (single channel, updated from their
// dirty rectangles). One atlas serves screen and world text alike.
#include <cstdint>
#include <vector>

#include "engine/render/render_system.hpp"
#include "engine/ui/ui_system.hpp"

namespace engine {

class ui_world_bridge {
public:
  ui_world_bridge(render_system& render, ui_system& ui);
  ~ui_world_bridge();
  ui_world_bridge(const ui_world_bridge&) = delete;
  ui_world_bridge& operator=(const ui_world_bridge&) = delete;

  // Whether this bridge is the atlas's last reader each frame and so marks its pages clean.
  // The screen pass reads the same dirty rectangles after the scene is drawn and cleans them
  // itself; without a screen pass nobody else would.
  void set_cleans_atlas(bool on) { cleans_atlas_ = on; }

  // What the filler does; public so it can run without a render system's frame.
  void fill(render_scene& scene, const camera_params& camera);

private:
  void sync_atlas();
  texture_handle page_texture(uint32_t page) const;

  render_system& render_;
  ui_system& ui_;
  int filler_ = 0;
  bool cleans_atlas_ = true;
  std::vector<texture_handle> pages_;
  uint64_t generation_ = ~0ull;
  std::vector<uint8_t> scratch_;
};

}  // namespace engine
