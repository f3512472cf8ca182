/*
 * Maps layer names to numbers and records which pairs of layers interact. An empty string marks a
 * free number, which is why add() and find() turn the empty name away. mask() resolves its names
 * through find() and gives up at the first unknown one.
 */
#include "engine/physics/layers.hpp"

#include <cassert>

namespace engine {

layer_table::layer_table() {
  names_[0] = "Default";
  names_[1] = "ground";
  names_[2] = "water";
}

std::optional<layer> layer_table::add(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (auto existing = find(name)) return existing;
  for (layer l = 0; l < max_layers; ++l) {
    if (names_[l].empty()) {
      names_[l] = std::string(name);
      return l;
    }
  }
  return std::nullopt;
}

std::optional<layer> layer_table::find(std::string_view name) const {
  if (name.empty()) return std::nullopt;
  for (layer l = 0; l < max_layers; ++l) {
    if (names_[l] == name) return l;
  }
  return std::nullopt;
}

std::string_view layer_table::name(layer l) const {
  return l < max_layers ? std::string_view(names_[l]) : std::string_view();
}

std::optional<layer_mask> layer_table::mask(std::initializer_list<std::string_view> names) const {
  layer_mask m = 0;
  for (std::string_view n : names) {
    auto l = find(n);
    if (!l) return std::nullopt;
    m |= layer_bit(*l);
  }
  return m;
}

void layer_matrix::set(layer a, layer b, bool interact) {
  assert(a < max_layers && b < max_layers);
  if (a >= max_layers || b >= max_layers) return;
  // Both rows change together because interacts() reads only the row of its first argument. With a
  // == b the two lines touch the same bit.
  if (interact) {
    rows_[a] |= layer_bit(b);
    rows_[b] |= layer_bit(a);
  } else {
    rows_[a] &= ~layer_bit(b);
    rows_[b] &= ~layer_bit(a);
  }
}

}  // namespace engine
