#pragma once
// Rasterised glyphs packed into fixed-size 8-bit coverage pages for the renderer.
//
// Glyphs are rendered at a few fixed sizes (size buckets) and drawn scaled: a request picks
// the smallest bucket at least as large as the size, so the bitmap is only ever shrunk, by at
// most 1.5x, and a size animated from 12 to 32 px touches three buckets instead of creating a
// new bitmap every frame. Coverage bitmaps, not distance fields, because the UI mostly draws
// small text, where coverage is sharper, and a renderer needs nothing but alpha blending.
#include "engine/text/font_set.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace engine {

struct uv_rect {
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

// Where to draw a glyph and what to sample. The quad is in pixels at the requested size,
// relative to the glyph origin (positioned_glyph x/y), y down. A glyph with no ink (a space)
// has an empty quad and draws nothing.
struct atlas_glyph {
  uint32_t page = 0;
  uv_rect uv;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

struct pixel_rect {
  int x = 0, y = 0, w = 0, h = 0;
};

class glyph_atlas {
public:
  static constexpr int buckets[] = {16, 24, 32, 48, 64, 96, 128};
  static int bucket_for(float size_px);

  // max_pages bounds memory; when every page is full a new glyph is refused (nullopt) and
  // the caller may clear() and start afresh.
  explicit glyph_atlas(int page_size = 1024, size_t max_pages = 4);

  std::optional<atlas_glyph> glyph(font_set& fonts, uint16_t font, uint32_t glyph_id, float size_px);

  int page_size() const { return page_size_; }
  size_t page_count() const { return pages_.size(); }
  std::span<const uint8_t> page_pixels(size_t page) const;
  // The part of a page written since the last mark_clean(), or nullopt when nothing was.
  std::optional<pixel_rect> dirty(size_t page) const;
  void mark_clean(size_t page);
  // Bumped by every change that invalidates uploaded pages as a whole (clear()).
  uint64_t generation() const { return generation_; }

  size_t glyph_count() const { return entries_.size(); }
  void clear();

private:
  struct key {
    uint64_t set;
    uint32_t glyph;
    uint16_t font;
    uint16_t bucket;
    friend bool operator==(const key&, const key&) = default;
  };
  struct key_hash {
    size_t operator()(const key& k) const;
  };
  struct entry {
    uint32_t page;
    pixel_rect rect;  // padded rectangle on the page
    int left, top;    // bitmap placement at the bucket size, padding included
    int bucket;
  };
  struct page {
    std::vector<uint8_t> pixels;
    int shelf_y = 0, shelf_h = 0, cursor_x = 0;
    std::optional<pixel_rect> dirty;
  };

  std::optional<pixel_rect> place(int w, int h, uint32_t& page_index);
  atlas_glyph quad(const entry& e, float size_px) const;

  int page_size_;
  size_t max_pages_;
  std::vector<page> pages_;
  std::unordered_map<key, entry, key_hash> entries_;
  uint64_t generation_ = 0;
};

}  // namespace engine
