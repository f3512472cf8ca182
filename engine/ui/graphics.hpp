#pragma once
// What an element shows: a picture or a line of text. Both are hit by the pointer unless
// raycast_target is off.
#include <cstdint>
#include <string>

#include "engine/core/object.hpp"
#include "engine/text/glyph_atlas.hpp"
#include "engine/text/shaper.hpp"
#include "engine/ui/ui_types.hpp"

namespace engine {

class graphic : public component, public ui_passive {
public:
  glm::vec4 color{1.f};  // linear RGBA, 0..1; multiplies the picture
  bool raycast_target = true;
};

class ui_image : public graphic {
public:
  // A texture of the renderer (0: plain colour) and the part of it shown.
  uint32_t texture = 0;
  uv_rect uv{0.f, 0.f, 1.f, 1.f};

  fill_method fill = fill_method::none;
  float fill_amount = 1.f;  // 0..1, clamped when drawn
  fill_origin origin = fill_origin::left;
  bool clockwise = true;    // radial fills, as seen on the screen
};

class ui_text : public graphic {
public:
  // UTF-8, with <color=#RRGGBB> runs.
  std::string text;
  // Pixels at the reference resolution; fractional sizes and a size changed every frame are
  // fine, the layout is cached in em.
  float font_size = 24.f;
  text_align align = text_align::start;
  vertical_align valign = vertical_align::middle;
  base_direction direction = base_direction::rtl;
  bool wrap = false;
  float line_spacing = 1.f;

  // The text without markup, in logical order, as UTF-8.
  std::string logical_text() const;
};

}  // namespace engine
