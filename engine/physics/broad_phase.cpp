#include "engine/physics/broad_phase.hpp"

#include <bit>
#include <cassert>

namespace engine {

uniform_grid::uniform_grid(float cell_size, std::uint32_t max_cells_per_item)
    : cell_size_(cell_size), inv_cell_(1.0f / cell_size), max_cells_per_item_(max_cells_per_item) {
  assert(cell_size > 0.0f);
}

void uniform_grid::clear() {
  items_.clear();
  cell_min_.clear();
  cell_max_.clear();
  oversize_.clear();
  entries_.clear();
  bucket_start_.clear();
  flat_ = false;
  has_bounds_ = false;
}

void uniform_grid::build(std::span<const item> items) {
  clear();
  items_.assign(items.begin(), items.end());
  if (items_.size() <= flat_limit) {
    flat_ = true;
    return;
  }
  cell_min_.resize(items_.size());
  cell_max_.resize(items_.size());
  scratch_.clear();
  for (std::uint32_t k = 0; k < items_.size(); ++k) {
    const aabb& b = items_[k].box;
    const glm::ivec3 lo = cell_of(b.min);
    const glm::ivec3 hi = cell_of(b.max);
    const double cells =
        (double(hi.x) - lo.x + 1) * (double(hi.y) - lo.y + 1) * (double(hi.z) - lo.z + 1);
    if (cells > static_cast<double>(max_cells_per_item_)) {
      // Marked by an empty range so pair and box walks can tell it apart.
      cell_min_[k] = glm::ivec3(1);
      cell_max_[k] = glm::ivec3(0);
      oversize_.push_back(k);
      continue;
    }
    cell_min_[k] = lo;
    cell_max_[k] = hi;
    if (!has_bounds_) {
      bounds_ = b;
      has_bounds_ = true;
    } else {
      bounds_.min = glm::min(bounds_.min, b.min);
      bounds_.max = glm::max(bounds_.max, b.max);
    }
    for (int x = lo.x; x <= hi.x; ++x)
      for (int y = lo.y; y <= hi.y; ++y)
        for (int z = lo.z; z <= hi.z; ++z) scratch_.push_back({key_of({x, y, z}), k, items_[k].active ? 1u : 0u});
  }
  // About one bucket per entry: cells seldom share a bucket, and the pair walk has few empty
  // buckets to pass over (two per entry made that walk half again as slow).
  const std::size_t want = std::max<std::size_t>(2, scratch_.size());
  bucket_bits_ = static_cast<std::uint32_t>(std::bit_width(want - 1));
  const std::size_t buckets = std::size_t{1} << bucket_bits_;
  bucket_start_.assign(buckets + 1, 0);
  for (const entry& e : scratch_) ++bucket_start_[bucket_of(e.key) + 1];
  for (std::size_t b = 0; b < buckets; ++b) bucket_start_[b + 1] += bucket_start_[b];
  entries_.resize(scratch_.size());
  fill_.assign(bucket_start_.begin(), bucket_start_.end() - 1);
  for (const entry& e : scratch_) entries_[fill_[bucket_of(e.key)]++] = e;
}

}  // namespace engine
