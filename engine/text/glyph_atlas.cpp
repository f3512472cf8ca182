/*
 * Caches rasterised glyphs in square coverage pages and returns quads to draw them with. glyph()
 * rounds the size to a bucket and looks the glyph up; on a miss it rasterises, reserves space
 * through place(), copies the pixels and widens the page's dirty rectangle. quad() then scales the
 * cached bitmap to the exact size requested, so nearby sizes share one entry.
 */
#include "engine/text/glyph_atlas.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace engine {

namespace {
// Empty texels around each glyph so bilinear sampling of a shrunk glyph never reads its
// neighbour.
constexpr int padding = 1;
}  // namespace

// The first bucket that is large enough wins, which relies on ascending order. Sizes beyond the
// last bucket use it and are magnified by quad().
int glyph_atlas::bucket_for(float size_px) {
  for (int b : buckets) {
    if (size_px <= static_cast<float>(b)) return b;
  }
  return buckets[std::size(buckets) - 1];
}

size_t glyph_atlas::key_hash::operator()(const key& k) const {
  uint64_t h = k.set * 0x9E3779B97F4A7C15ull;
  // Glyph, font and bucket occupy separate bit ranges. The set id is multiplied first so that
  // small ids do not simply overlap the bucket bits.
  h ^= (static_cast<uint64_t>(k.glyph) << 32) | (static_cast<uint64_t>(k.font) << 16) | k.bucket;
  h *= 0xBF58476D1CE4E5B9ull;
  return static_cast<size_t>(h ^ (h >> 31));
}

glyph_atlas::glyph_atlas(int page_size, size_t max_pages) : page_size_(page_size), max_pages_(max_pages) {
  assert(page_size > 2 * padding && max_pages > 0);
}

std::span<const uint8_t> glyph_atlas::page_pixels(size_t page) const { return pages_.at(page).pixels; }
std::optional<pixel_rect> glyph_atlas::dirty(size_t page) const { return pages_.at(page).dirty; }
void glyph_atlas::mark_clean(size_t page) { pages_.at(page).dirty.reset(); }

void glyph_atlas::clear() {
  pages_.clear();
  entries_.clear();
  // Page numbers and uv rectangles handed out earlier are now stale, and the new generation marks
  // that.
  ++generation_;
}

// Shelf packing: glyphs of one bucket have similar heights, so shelves waste little.
std::optional<pixel_rect> glyph_atlas::place(int w, int h, uint32_t& page_index) {
  if (w > page_size_ || h > page_size_) return std::nullopt;
  auto try_page = [&](page& p) -> std::optional<pixel_rect> {
    // On a 512-wide page with the cursor at 500, a 20-wide glyph would end at 520, so it opens a
    // new shelf below the tallest glyph of the current one.
    if (p.cursor_x + w > page_size_) {
      p.shelf_y += p.shelf_h;
      p.shelf_h = 0;
      p.cursor_x = 0;
    }
    if (p.shelf_y + h > page_size_) return std::nullopt;
    pixel_rect r{p.cursor_x, p.shelf_y, w, h};
    p.cursor_x += w;
    p.shelf_h = std::max(p.shelf_h, h);
    return r;
  };
  if (!pages_.empty()) {
    if (auto r = try_page(pages_.back())) {
      page_index = static_cast<uint32_t>(pages_.size() - 1);
      return r;
    }
  }
  if (pages_.size() >= max_pages_) return std::nullopt;
  pages_.push_back(page{std::vector<uint8_t>(static_cast<size_t>(page_size_) * page_size_, 0)});
  page_index = static_cast<uint32_t>(pages_.size() - 1);
  // Cannot fail: the page is empty and the size was checked at the top.
  return try_page(pages_.back());
}

atlas_glyph glyph_atlas::quad(const entry& e, float size_px) const {
  atlas_glyph g;
  g.page = e.page;
  if (e.rect.w == 0) return g;
  // A 24-pixel request served from a 32-pixel bucket is scaled by 0.75.
  const float s = size_px / static_cast<float>(e.bucket);
  const float inv = 1.0f / static_cast<float>(page_size_);
  g.uv = {e.rect.x * inv, e.rect.y * inv, (e.rect.x + e.rect.w) * inv, (e.rect.y + e.rect.h) * inv};
  g.x0 = static_cast<float>(e.left) * s;
  // top is measured upwards but quads run downwards, so the sign flips. At scale 1, a top of 13
  // and height of 14 span -13 to 1 around the baseline.
  g.y0 = -static_cast<float>(e.top) * s;
  g.x1 = static_cast<float>(e.left + e.rect.w) * s;
  g.y1 = static_cast<float>(e.rect.h - e.top) * s;
  return g;
}

std::optional<atlas_glyph> glyph_atlas::glyph(font_set& fonts, uint16_t font, uint32_t glyph_id, float size_px) {
  assert(size_px > 0 && font < fonts.size());
  const int bucket = bucket_for(size_px);
  const key k{fonts.id(), glyph_id, font, static_cast<uint16_t>(bucket)};
  if (auto it = entries_.find(k); it != entries_.end()) return quad(it->second, size_px);

  auto bm = fonts.rasterise(font, glyph_id, bucket);
  if (!bm) return std::nullopt;
  // The origin offsets move out by the padding, because the stored rectangle includes the empty
  // border.
  entry e{0, {}, bm->left - padding, bm->top + padding, bucket};
  if (bm->width > 0 && bm->height > 0) {
    auto r = place(bm->width + 2 * padding, bm->height + 2 * padding, e.page);
    if (!r) return std::nullopt;
    e.rect = *r;
    // Taken after place(), which may grow pages_ and move its elements.
    page& p = pages_[e.page];
    for (int y = 0; y < bm->height; ++y) {
      std::memcpy(&p.pixels[static_cast<size_t>(r->y + padding + y) * page_size_ + r->x + padding],
                  &bm->pixels[static_cast<size_t>(y) * bm->width], static_cast<size_t>(bm->width));
    }
    if (!p.dirty) {
      p.dirty = *r;
    } else {
      pixel_rect& d = *p.dirty;
      // The far edges are computed before d.x and d.y change, since they depend on the old origin.
      // Merging (0,0,10,12) with (10,0,8,14) gives (0,0,18,14).
      const int x1 = std::max(d.x + d.w, r->x + r->w), y1 = std::max(d.y + d.h, r->y + r->h);
      d.x = std::min(d.x, r->x), d.y = std::min(d.y, r->y);
      d.w = x1 - d.x, d.h = y1 - d.y;
    }
  }
  // Blank glyphs are cached too, with an empty rectangle, so they are not rasterised again.
  entries_.emplace(k, e);
  return quad(e, size_px);
}

}  // namespace engine
