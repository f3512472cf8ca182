#pragma once

#include "engine/physics/shapes.hpp"

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace engine {

// A hashed uniform grid over axis-aligned boxes, rebuilt from scratch when things move (a
// rebuild is a counting sort, linear in the number of cell entries). Items larger than
// max_cells_per_item cells (the ground, the sea, a border zone) are kept aside and checked
// against everything instead of filling thousands of cells. A handful of items (a level's few
// units) makes no grid at all: every walk checks every item, which costs less than the cells.
class uniform_grid {
 public:
  struct item {
    aabb box;
    std::uint32_t id = 0;  // the caller's handle, passed back to callbacks
    // Pair walks report only pairs with at least one active item (triggers listen, two solid
    // bodies have nothing to say to each other). Box and ray walks see every item.
    bool active = true;
  };

  explicit uniform_grid(float cell_size = 4.0f, std::uint32_t max_cells_per_item = 64);

  float cell_size() const { return cell_size_; }
  std::uint32_t max_cells_per_item() const { return max_cells_per_item_; }
  std::size_t size() const { return items_.size(); }
  // At most this many items are walked without cells.
  static constexpr std::size_t flat_limit = 32;
  void clear();
  void build(std::span<const item> items);

  // Every pair of items whose boxes overlap (touching counts) and of which at least one is
  // active, each pair once, f(id_a, id_b).
  template <class F>
  void for_each_overlapping_pair(F&& f) const;

  // Every item whose box overlaps `box`, each once, f(id).
  template <class F>
  void for_each_in_box(const aabb& box, F&& f) const;

  // Items near the ray, nearest cells first; f(id) returns the distance the search still has
  // to reach (the nearest hit so far, or max_distance to see everything). An item spanning
  // several cells may be reported more than once.
  template <class F>
  void for_each_along_ray(glm::vec3 origin, glm::vec3 direction, float max_distance,
                          F&& f) const;

 private:
  struct entry {
    std::uint64_t key;
    std::uint32_t item;  // position in items_
    std::uint32_t active;
  };

  static constexpr std::int32_t cell_limit = (1 << 20) - 1;

  std::int32_t cell_coord(float v) const {
    // std::floor is a library call without SSE4.1, and this runs for every box corner and
    // every candidate pair: truncate and correct instead.
    const float c = v * inv_cell_;
    if (!(c > -static_cast<float>(cell_limit))) return -cell_limit;
    if (c > static_cast<float>(cell_limit)) return cell_limit;
    const auto t = static_cast<std::int32_t>(c);
    return t - static_cast<std::int32_t>(c < static_cast<float>(t));
  }
  glm::ivec3 cell_of(glm::vec3 p) const { return {cell_coord(p.x), cell_coord(p.y), cell_coord(p.z)}; }
  static std::uint64_t key_of(glm::ivec3 c) {
    constexpr std::uint64_t m = (1u << 21) - 1;
    return ((static_cast<std::uint64_t>(c.x + cell_limit) & m) << 42) |
           ((static_cast<std::uint64_t>(c.y + cell_limit) & m) << 21) |
           (static_cast<std::uint64_t>(c.z + cell_limit) & m);
  }
  std::uint32_t bucket_of(std::uint64_t key) const {
    return static_cast<std::uint32_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bucket_bits_));
  }

  template <class F>
  void for_each_in_cell(std::uint64_t key, F&& f) const {
    if (bucket_start_.empty()) return;
    const std::uint32_t b = bucket_of(key);
    for (std::uint32_t e = bucket_start_[b]; e < bucket_start_[b + 1]; ++e) {
      if (entries_[e].key == key) f(entries_[e].item);
    }
  }

  float cell_size_;
  float inv_cell_;
  std::uint32_t max_cells_per_item_;
  std::vector<item> items_;
  std::vector<glm::ivec3> cell_min_;
  std::vector<glm::ivec3> cell_max_;
  std::vector<std::uint32_t> oversize_;  // positions in items_
  std::vector<entry> entries_;
  std::vector<entry> scratch_;
  std::vector<std::uint32_t> bucket_start_;
  std::vector<std::uint32_t> fill_;
  std::uint32_t bucket_bits_ = 1;
  bool flat_ = false;  // no cells: few items
  bool has_bounds_ = false;
  aabb bounds_;  // of the items in cells
};

template <class F>
void uniform_grid::for_each_overlapping_pair(F&& f) const {
  if (flat_) {
    for (std::uint32_t i = 0; i < items_.size(); ++i)
      for (std::uint32_t j = i + 1; j < items_.size(); ++j)
        if ((items_[i].active || items_[j].active) && items_[i].box.overlaps(items_[j].box))
          f(items_[i].id, items_[j].id);
    return;
  }
  const std::size_t buckets = bucket_start_.empty() ? 0 : bucket_start_.size() - 1;
  for (std::size_t b = 0; b < buckets; ++b) {
    const std::uint32_t begin = bucket_start_[b];
    const std::uint32_t end = bucket_start_[b + 1];
    if (end - begin < 2) continue;
    for (std::uint32_t i = begin; i < end; ++i) {
      const entry& ei = entries_[i];
      if (!ei.active) continue;
      const aabb& bi = items_[ei.item].box;
      for (std::uint32_t j = begin; j < end; ++j) {
        const entry& ej = entries_[j];
        // Two active items meet once, from the earlier entry.
        if (j == i || ej.key != ei.key || (ej.active && j < i)) continue;
        const aabb& bj = items_[ej.item].box;
        if (!bi.overlaps(bj)) continue;
        // A pair sharing several cells is reported only from the cell holding the low corner
        // of the overlap of the two boxes.
        if (key_of(cell_of(glm::max(bi.min, bj.min))) != ei.key) continue;
        f(items_[ei.item].id, items_[ej.item].id);
      }
    }
  }
  for (std::uint32_t big : oversize_) {
    const aabb& bb = items_[big].box;
    const bool big_active = items_[big].active;
    for (std::uint32_t k = 0; k < items_.size(); ++k) {
      if (k == big || (!big_active && !items_[k].active)) continue;
      // Two oversize items meet once, from the earlier of the two.
      if (cell_max_[k].x < cell_min_[k].x && k < big) continue;
      if (bb.overlaps(items_[k].box)) f(items_[big].id, items_[k].id);
    }
  }
}

template <class F>
void uniform_grid::for_each_in_box(const aabb& box, F&& f) const {
  if (flat_) {
    for (const item& it : items_)
      if (it.box.overlaps(box)) f(it.id);
    return;
  }
  for (std::uint32_t big : oversize_) {
    if (items_[big].box.overlaps(box)) f(items_[big].id);
  }
  const glm::ivec3 lo = cell_of(box.min);
  const glm::ivec3 hi = cell_of(box.max);
  const double cells = (double(hi.x) - lo.x + 1) * (double(hi.y) - lo.y + 1) * (double(hi.z) - lo.z + 1);
  if (cells > static_cast<double>(entries_.size())) {
    // A query bigger than the populated grid: walking the items is cheaper than the cells.
    for (std::uint32_t k = 0; k < items_.size(); ++k) {
      if (cell_max_[k].x < cell_min_[k].x) continue;
      if (items_[k].box.overlaps(box)) f(items_[k].id);
    }
    return;
  }
  for (int x = lo.x; x <= hi.x; ++x) {
    for (int y = lo.y; y <= hi.y; ++y) {
      for (int z = lo.z; z <= hi.z; ++z) {
        const std::uint64_t key = key_of({x, y, z});
        for_each_in_cell(key, [&](std::uint32_t k) {
          const aabb& b = items_[k].box;
          if (!b.overlaps(box)) return;
          if (key_of(cell_of(glm::max(b.min, box.min))) != key) return;
          f(items_[k].id);
        });
      }
    }
  }
}

template <class F>
void uniform_grid::for_each_along_ray(glm::vec3 origin, glm::vec3 direction, float max_distance,
                                      F&& f) const {
  float limit = max_distance;
  if (flat_) {
    for (const item& it : items_) limit = std::min(limit, f(it.id));
    return;
  }
  for (std::uint32_t big : oversize_) limit = std::min(limit, f(items_[big].id));
  if (!has_bounds_) return;
  // Clip the ray to the populated part of the grid.
  float t0 = 0.0f;
  float t1 = limit;
  for (int k = 0; k < 3; ++k) {
    if (direction[k] == 0.0f) {
      if (origin[k] < bounds_.min[k] || origin[k] > bounds_.max[k]) return;
      continue;
    }
    float a = (bounds_.min[k] - origin[k]) / direction[k];
    float b = (bounds_.max[k] - origin[k]) / direction[k];
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    if (t0 > t1) return;
  }
  const glm::vec3 start = origin + direction * t0;
  glm::ivec3 cell = glm::clamp(cell_of(start), cell_of(bounds_.min), cell_of(bounds_.max));
  const glm::ivec3 last_cell = cell_of(bounds_.max);
  const glm::ivec3 first_cell = cell_of(bounds_.min);
  constexpr float inf = std::numeric_limits<float>::infinity();
  glm::ivec3 step{0};
  glm::vec3 t_next{inf};
  glm::vec3 t_delta{inf};
  for (int k = 0; k < 3; ++k) {
    if (direction[k] > 0.0f) {
      step[k] = 1;
      t_next[k] = ((static_cast<float>(cell[k]) + 1.0f) * cell_size_ - origin[k]) / direction[k];
      t_delta[k] = cell_size_ / direction[k];
    } else if (direction[k] < 0.0f) {
      step[k] = -1;
      t_next[k] = (static_cast<float>(cell[k]) * cell_size_ - origin[k]) / direction[k];
      t_delta[k] = -cell_size_ / direction[k];
    }
  }
  float t_cell = t0;
  while (t_cell <= limit && t_cell <= t1) {
    for_each_in_cell(key_of(cell), [&](std::uint32_t k) { limit = std::min(limit, f(items_[k].id)); });
    int axis = 0;
    if (t_next[1] < t_next[axis]) axis = 1;
    if (t_next[2] < t_next[axis]) axis = 2;
    if (t_next[axis] == inf) break;
    t_cell = t_next[axis];
    t_next[axis] += t_delta[axis];
    cell[axis] += step[axis];
    if (cell[axis] < first_cell[axis] || cell[axis] > last_cell[axis]) break;
  }
}

}  // namespace engine
