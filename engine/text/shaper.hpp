#pragma once
// Turns a UTF-8 UI string into lines of positioned glyphs, ready for the renderer.
//
// Flow per string: colour markup -> paragraphs at '\n' -> bidi levels per paragraph (FriBiDi)
// -> line breaks chosen on the logical text -> each line reordered to visual order -> runs
// split by level, font and script -> each run shaped by HarfBuzz -> runs placed left to right.
// Breaking before reordering is what keeps multi-line Persian from being reversed twice.
//
// Layout is computed in em and multiplied by size_px at the end, so every position scales
// exactly with the size and a size animated every frame never changes the shaping itself.
#include "engine/text/font_set.hpp"
#include "engine/text/rich_text.hpp"

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

enum class base_direction { automatic, rtl, ltr };  // automatic: first strong letter, else rtl
enum class text_align { start, left, right, center };  // start follows the paragraph direction

struct shape_options {
  base_direction direction = base_direction::rtl;
  text_align align = text_align::start;
  float max_width = 0;      // pixels; 0 means no wrapping
  float line_spacing = 1;   // multiplies the natural line height
  rgba8 color;              // colour outside any <color> span
};

struct positioned_glyph {
  uint16_t font = 0;    // index into the font_set
  uint32_t glyph = 0;   // glyph id in that font (0 would be the missing-glyph box)
  float x = 0;          // glyph origin in pixels, block top-left is (0,0), y down
  float y = 0;          // on the baseline unless the font moved the glyph (marks)
  float advance = 0;
  rgba8 color;
  uint32_t cluster = 0;  // first code point (in the markup-free text) this glyph draws
};

struct shaped_line {
  std::vector<positioned_glyph> glyphs;  // left to right
  float x = 0;         // left edge after alignment
  float baseline = 0;  // y of the baseline from the block top
  float width = 0;
  float ascent = 0;
  float descent = 0;
  float height = 0;    // distance to the next line's top
  bool rtl = false;    // resolved paragraph direction
  uint32_t text_begin = 0;  // the logical code points [text_begin, text_end) on this line;
  uint32_t text_end = 0;    // spaces at a wrap belong to no line
};

struct shaped_text {
  std::vector<shaped_line> lines;
  float width = 0;   // widest line, or max_width when wrapping
  float height = 0;
  std::u32string text;  // the markup-free logical text that clusters index
};

shaped_text shape_text(const font_set& fonts, std::string_view utf8, float size_px,
                       const shape_options& options = {});

// Keeps the em layout of recent strings: a label redrawn every frame, even at a changing
// size, is shaped once. With wrapping the width in em is part of the key.
class shape_cache {
public:
  explicit shape_cache(size_t capacity = 256);
  shaped_text shape(const font_set& fonts, std::string_view utf8, float size_px,
                    const shape_options& options = {});
  void clear();
  size_t hits() const { return hits_; }
  size_t misses() const { return misses_; }

private:
  using entry = std::pair<std::string, shaped_text>;
  size_t capacity_;
  std::list<entry> lru_;
  std::unordered_map<std::string, std::list<entry>::iterator> index_;
  size_t hits_ = 0;
  size_t misses_ = 0;
};

}  // namespace engine
