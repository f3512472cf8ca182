#include "engine/ui/ui_world_bridge.hpp"

#include <algorithm>

namespace engine {

ui_world_bridge::ui_world_bridge(render_system& render, ui_system& ui) : render_(render), ui_(ui) {
  filler_ = render_.add_scene_filler([this](render_scene& s, const camera_params& c) { fill(s, c); });
}

ui_world_bridge::~ui_world_bridge() {
  render_.remove_scene_filler(filler_);
  if (renderer* r = render_.gl())
    for (texture_handle t : pages_) r->destroy_texture(t);
}

texture_handle ui_world_bridge::page_texture(uint32_t page) const {
  return page < pages_.size() ? pages_[page] : texture_handle{};
}

void ui_world_bridge::sync_atlas() {
  renderer* r = render_.gl();
  if (!r) return;
  glyph_atlas& atlas = ui_.atlas();
  if (atlas.generation() != generation_) {
    for (texture_handle t : pages_) r->destroy_texture(t);
    pages_.clear();
    generation_ = atlas.generation();
  }
  const int size = atlas.page_size();
  while (pages_.size() < atlas.page_count()) {
    const size_t p = pages_.size();
    pages_.push_back(r->create_texture(size, size, 1, atlas.page_pixels(p).data()));
    if (cleans_atlas_) atlas.mark_clean(p);
  }
  for (size_t p = 0; p < pages_.size(); ++p) {
    const auto d = atlas.dirty(p);
    if (!d || d->w <= 0 || d->h <= 0) continue;
    // The renderer takes tightly packed rows; the page's rows are a whole page wide.
    scratch_.resize(size_t(d->w) * size_t(d->h));
    const uint8_t* src = atlas.page_pixels(p).data();
    for (int y = 0; y < d->h; ++y)
      std::copy_n(src + size_t(d->y + y) * size + d->x, d->w, scratch_.data() + size_t(y) * d->w);
    r->update_texture(pages_[p], d->x, d->y, d->w, d->h, scratch_.data());
    if (cleans_atlas_) atlas.mark_clean(p);
  }
}

void ui_world_bridge::fill(render_scene& scene, const camera_params& camera) {
  // Nothing draws without a renderer, and headless matches should not pay for shaping labels.
  if (!render_.gl()) {
    scene.world_quads.clear();
    return;
  }
  const auto& built = ui_.build_world_list(camera.position);
  // Glyphs the build just added must be in the textures before the scene is drawn.
  sync_atlas();
  scene.world_quads.resize(built.size());
  for (size_t i = 0; i < built.size(); ++i) {
    const ui_world_canvas& wc = built[i];
    world_quad_panel& panel = scene.world_quads[i];
    panel.centre = wc.plane.centre();
    panel.vertices.resize(wc.vertices.size());
    for (size_t v = 0; v < wc.vertices.size(); ++v)
      panel.vertices[v] = {wc.vertices[v].position, wc.vertices[v].uv, wc.vertices[v].color};
    panel.runs.clear();
    for (const ui_world_batch& b : wc.batches) {
      const texture_handle t = b.source == quad_source::atlas_page ? page_texture(b.texture) : texture_handle{b.texture};
      // A glyph whose page is not uploaded (no renderer) would draw as a solid block.
      if (b.source == quad_source::atlas_page && !t) continue;
      panel.runs.push_back({t, b.first_vertex, b.vertex_count});
    }
  }
}

}  // namespace engine
