#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// A collider's layer number, 0..31; the bit of the same number in a layer_mask selects it.
using layer = std::uint8_t;
using layer_mask = std::uint32_t;

inline constexpr layer max_layers = 32;
inline constexpr layer_mask all_layers = ~layer_mask{0};
inline constexpr layer default_layer = 0;

constexpr layer_mask layer_bit(layer l) { return l < max_layers ? layer_mask{1} << l : 0; }

constexpr layer_mask layers_mask(std::initializer_list<layer> layers) {
  layer_mask m = 0;
  for (layer l : layers) m |= layer_bit(l);
  return m;
}

// Names for layer numbers. "Default" (0), "ground" (1) and "water" (2) always exist; the game
// adds its own by name, each taking the lowest free number.
class layer_table {
 public:
  layer_table();

  // The layer's number; adding a name that exists returns its number. Empty when all 32 are
  // taken or the name is empty.
  std::optional<layer> add(std::string_view name);
  std::optional<layer> find(std::string_view name) const;
  // Empty for a number without a name.
  std::string_view name(layer l) const;

  // Mask of the named layers; empty when any name is unknown, so that a typo does not quietly
  // turn into "nothing" or "everything".
  std::optional<layer_mask> mask(std::initializer_list<std::string_view> names) const;

 private:
  std::array<std::string, max_layers> names_;
};

// Which layers' triggers see which. Symmetric; every pair interacts until told otherwise.
class layer_matrix {
 public:
  layer_matrix() { rows_.fill(all_layers); }

  bool interacts(layer a, layer b) const {
    return a < max_layers && b < max_layers && (rows_[a] & layer_bit(b)) != 0;
  }
  void set(layer a, layer b, bool interact);
  // What `l` interacts with, as a mask.
  layer_mask row(layer l) const { return l < max_layers ? rows_[l] : 0; }

 private:
  std::array<layer_mask, max_layers> rows_{};
};

}  // namespace engine
