#pragma once
// Fonts for the text layer. A font_set is an ordered list of faces; each character is drawn
// from the first face that has a glyph for it, so a Persian face followed by a Latin one
// covers the Latin letters and the punctuation (such as '-') that the Arabic-script faces lack.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct hb_font_t;

namespace engine {

// One slot of a font set: the first candidate found wins. A candidate with a directory part
// (absolute or relative) is used as given; a bare file name is looked up in the search dirs.
struct font_request {
  std::string role;
  std::vector<std::string> candidates;
};

// Where Debian's font packages put the faces the game uses, most specific first.
std::vector<std::filesystem::path> default_font_dirs();

// The game's UI fonts: Persian (Noto Naskh Arabic, else Noto Sans Arabic), then Latin
// (Noto Sans, else DejaVu Sans).
std::vector<font_request> persian_ui_fonts();

struct font_error {
  enum class kind { not_found, unreadable };
  kind what = kind::not_found;
  std::string role;
  std::string message;
};

// Vertical metrics in em (multiply by the size in pixels). descent is positive, below the
// baseline.
struct font_metrics {
  float ascent = 0;
  float descent = 0;
  float line_gap = 0;
};

// An 8-bit coverage bitmap. left/top place the top-left pixel relative to the glyph origin:
// x right, top measured upwards from the baseline.
struct glyph_bitmap {
  int width = 0;
  int height = 0;
  int left = 0;
  int top = 0;
  std::vector<uint8_t> pixels;  // width * height, rows top to bottom
};

class font_library;

class font_set {
public:
  font_set(font_set&&) noexcept;
  font_set& operator=(font_set&&) noexcept;
  ~font_set();

  size_t size() const;
  const std::string& role(size_t font) const;
  const std::filesystem::path& path(size_t font) const;
  // Distinguishes sets loaded by the same library, so caches shared between sets cannot mix
  // glyph ids of different faces.
  uint64_t id() const;

  bool has_glyph(size_t font, char32_t c) const;
  // The first font with a glyph for c, or nullopt when none has one.
  std::optional<size_t> font_for(char32_t c) const;
  font_metrics metrics(size_t font) const;
  int units_per_em(size_t font) const;

  // Renders one glyph unhinted at an integral pixel size, so its outline matches the unhinted
  // advances used for layout at any scale. Returns nullopt for a glyph id the face lacks.
  std::optional<glyph_bitmap> rasterise(size_t font, uint32_t glyph, int size_px);

  // The shaper's handle on a face (scale = units per em).
  hb_font_t* harfbuzz_font(size_t font) const;

private:
  friend class font_library;
  struct impl;
  explicit font_set(std::unique_ptr<impl>);
  std::unique_ptr<impl> m_;
};

struct font_set_result {
  std::optional<font_set> fonts;
  std::optional<font_error> error;  // set exactly when fonts is empty
};

class font_library {
public:
  font_library();
  ~font_library();
  font_library(const font_library&) = delete;
  font_library& operator=(const font_library&) = delete;

  // A face found but not loadable is an error too: a broken install should be seen, not
  // silently replaced by the next candidate.
  font_set_result load(std::span<const font_request> requests,
                       std::span<const std::filesystem::path> dirs) const;
  font_set_result load(std::span<const font_request> requests) const;

  // Where a request's file would be found, without loading it.
  static std::optional<std::filesystem::path> locate(const font_request& request,
                                                     std::span<const std::filesystem::path> dirs);

private:
  struct impl;
  std::shared_ptr<impl> m_;
};

}  // namespace engine
