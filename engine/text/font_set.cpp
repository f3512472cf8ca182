/*
 * Loads font files into FreeType and HarfBuzz together and answers glyph, metric and bitmap
 * queries on the resulting sets. font_library::load() finds a file for each request through
 * locate(), builds one face per request and numbers the finished set. HarfBuzz serves character
 * lookup, metrics and shaping, while FreeType serves only rasterise(). Every face shares ownership
 * of the FreeType library, so a font_set may outlive the font_library that loaded it.
 */
#include "engine/text/font_set.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <cassert>
#include <cstring>
#include <system_error>

namespace engine {

struct font_library::impl {
  FT_Library ft = nullptr;
  // Numbering starts at 1, so the 0 that a font_set::impl begins with never identifies a loaded
  // set.
  mutable uint64_t next_set_id = 1;
  impl() {
    // A failed start leaves ft null rather than throwing; load() checks for it and returns an
    // error.
    if (FT_Init_FreeType(&ft) != 0) ft = nullptr;
  }
  ~impl() {
    if (ft) FT_Done_FreeType(ft);
  }
};

namespace {

// Owns one face in both libraries. The FreeType face reads the same memory as the HarfBuzz
// blob, so the file is read once; `library` is kept alive until the face is gone.
struct face {
  // Members are destroyed after the destructor body, so FT_Done_Face still runs with the library
  // alive, even when this is the last reference to it.
  std::shared_ptr<const void> library;
  std::string role;
  std::filesystem::path path;
  hb_blob_t* blob = nullptr;
  hb_face_t* hb_face = nullptr;
  hb_font_t* hb_font = nullptr;
  FT_Face ft_face = nullptr;
  int upem = 1000;
  // The pixel size last set on ft_face; 0 matches no valid request, so the first rasterise()
  // always sets one.
  int ft_size_px = 0;
  font_metrics metrics;

  face() = default;
  face(const face&) = delete;
  face& operator=(const face&) = delete;
  // The FreeType face goes first because it reads the blob's memory in place. The null checks let
  // load() discard a face it has only partly built.
  ~face() {
    if (ft_face) FT_Done_Face(ft_face);
    if (hb_font) hb_font_destroy(hb_font);
    if (hb_face) hb_face_destroy(hb_face);
    if (blob) hb_blob_destroy(blob);
  }
};

}  // namespace

struct font_set::impl {
  uint64_t id = 0;
  // Held by pointer because a face can be neither copied nor moved, which growing the vector would
  // require.
  std::vector<std::unique_ptr<face>> faces;
};

font_set::font_set(std::unique_ptr<impl> m) : m_(std::move(m)) {}
font_set::font_set(font_set&&) noexcept = default;
font_set& font_set::operator=(font_set&&) noexcept = default;
font_set::~font_set() = default;

size_t font_set::size() const { return m_->faces.size(); }
// Like the other per-font accessors, this uses at(), so an index outside the set throws
// std::out_of_range.
const std::string& font_set::role(size_t font) const { return m_->faces.at(font)->role; }
const std::filesystem::path& font_set::path(size_t font) const { return m_->faces.at(font)->path; }
uint64_t font_set::id() const { return m_->id; }
int font_set::units_per_em(size_t font) const { return m_->faces.at(font)->upem; }
font_metrics font_set::metrics(size_t font) const { return m_->faces.at(font)->metrics; }
hb_font_t* font_set::harfbuzz_font(size_t font) const { return m_->faces.at(font)->hb_font; }

bool font_set::has_glyph(size_t font, char32_t c) const {
  hb_codepoint_t g = 0;
  // Glyph 0 is the font's "missing glyph" box, so a character mapped to it counts as absent.
  return hb_font_get_nominal_glyph(m_->faces.at(font)->hb_font, c, &g) && g != 0;
}

std::optional<size_t> font_set::font_for(char32_t c) const {
  for (size_t i = 0; i < m_->faces.size(); ++i) {
    if (has_glyph(i, c)) return i;
  }
  return std::nullopt;
}

// Not const, since it changes the face's current size and overwrites its single glyph slot. The
// result is therefore a copy that later calls cannot disturb.
std::optional<glyph_bitmap> font_set::rasterise(size_t font, uint32_t glyph, int size_px) {
  assert(size_px > 0);
  face& f = *m_->faces.at(font);
  if (glyph >= static_cast<uint32_t>(f.ft_face->num_glyphs)) return std::nullopt;
  if (f.ft_size_px != size_px) {
    if (FT_Set_Pixel_Sizes(f.ft_face, 0, static_cast<FT_UInt>(size_px)) != 0) return std::nullopt;
    // Recorded only after FreeType accepted the size, so a refused size is tried again next time.
    f.ft_size_px = size_px;
  }
  // FT_LOAD_NO_BITMAP skips bitmaps embedded in the font, so the outline is what gets rendered.
  if (FT_Load_Glyph(f.ft_face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return std::nullopt;
  FT_GlyphSlot slot = f.ft_face->glyph;
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return std::nullopt;
  const FT_Bitmap& bm = slot->bitmap;
  // A blank glyph such as a space has zero width and passes whatever its pixel mode, giving an
  // empty bitmap rather than nullopt.
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.width != 0) return std::nullopt;

  glyph_bitmap out;
  out.width = static_cast<int>(bm.width);
  out.height = static_cast<int>(bm.rows);
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y) {
    // FreeType's row stride may differ from the width, so rows are copied one at a time into a
    // tightly packed buffer.
    const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
    std::memcpy(out.pixels.data() + static_cast<size_t>(y) * out.width, row, out.width);
  }
  return out;
}

std::vector<std::filesystem::path> default_font_dirs() {
  return {
      "/usr/share/fonts/truetype/noto",
      "/usr/share/fonts/opentype/noto",
      "/usr/share/fonts/truetype/dejavu",
      "/usr/share/fonts/truetype",
      "/usr/local/share/fonts",
  };
}

std::vector<font_request> persian_ui_fonts() {
  return {
      {"persian", {"NotoNaskhArabic-Regular.ttf", "NotoSansArabic-Regular.ttf"}},
      {"latin", {"NotoSans-Regular.ttf", "DejaVuSans.ttf"}},
  };
}

font_library::font_library() : m_(std::make_shared<impl>()) {}
font_library::~font_library() = default;

// Candidates form the outer loop, so preference beats directory order: NotoSans-Regular.ttf in the
// last directory wins over DejaVuSans.ttf in the first. Subdirectories are not searched.
std::optional<std::filesystem::path> font_library::locate(
    const font_request& request, std::span<const std::filesystem::path> dirs) {
  // With an error_code, a directory that is missing or cannot be read counts as "not here" instead
  // of throwing.
  std::error_code ec;
  for (const auto& name : request.candidates) {
    const std::filesystem::path p(name);
    if (p.has_parent_path()) {
      if (std::filesystem::is_regular_file(p, ec)) return p;
      continue;
    }
    for (const auto& dir : dirs) {
      auto full = dir / p;
      if (std::filesystem::is_regular_file(full, ec)) return full;
    }
  }
  return std::nullopt;
}

font_set_result font_library::load(std::span<const font_request> requests) const {
  const auto dirs = default_font_dirs();
  return load(requests, dirs);
}

// All or nothing: the first request that fails ends the load and the faces already built are
// freed. On success, a font's index in the set equals its request's position.
font_set_result font_library::load(std::span<const font_request> requests,
                                   std::span<const std::filesystem::path> dirs) const {
  auto fail = [](font_error::kind k, const std::string& role, std::string msg) {
    return font_set_result{std::nullopt, font_error{k, role, std::move(msg)}};
  };
  if (!m_->ft) return fail(font_error::kind::unreadable, "", "FreeType could not be initialised");
  if (requests.empty()) return fail(font_error::kind::not_found, "", "no fonts requested");

  auto set = std::make_unique<font_set::impl>();
  for (const auto& req : requests) {
    auto found = locate(req, dirs);
    if (!found) {
      std::string names;
      for (const auto& c : req.candidates) names += (names.empty() ? "" : ", ") + c;
      return fail(font_error::kind::not_found, req.role,
                  "no font for '" + req.role + "' among: " + names);
    }
    auto f = std::make_unique<face>();
    f->library = m_;
    f->role = req.role;
    f->path = *found;
    f->blob = hb_blob_create_from_file_or_fail(found->c_str());
    if (!f->blob || hb_blob_get_length(f->blob) == 0) {
      return fail(font_error::kind::unreadable, req.role, "cannot read " + found->string());
    }
    unsigned int len = 0;
    const char* data = hb_blob_get_data(f->blob, &len);
    // FreeType does not copy the data, so f->blob must live as long as ft_face. Index 0 picks the
    // first face when the file is a collection.
    if (FT_New_Memory_Face(m_->ft, reinterpret_cast<const FT_Byte*>(data), static_cast<FT_Long>(len), 0,
                           &f->ft_face) != 0) {
      f->ft_face = nullptr;
      return fail(font_error::kind::unreadable, req.role, found->string() + " is not a font FreeType can read");
    }
    f->hb_face = hb_face_create(f->blob, 0);
    f->upem = static_cast<int>(hb_face_get_upem(f->hb_face));
    // hb_face_create returns an empty face rather than null for data it cannot use, so the glyph
    // count reveals the failure.
    if (f->upem <= 0 || hb_face_get_glyph_count(f->hb_face) == 0) {
      return fail(font_error::kind::unreadable, req.role, found->string() + " has no glyphs");
    }
    f->hb_font = hb_font_create(f->hb_face);
    // A scale equal to the units per em makes HarfBuzz report plain font units, which the metrics
    // below divide back to em.
    hb_font_set_scale(f->hb_font, f->upem, f->upem);
    hb_font_extents_t ext{};
    hb_font_get_h_extents(f->hb_font, &ext);
    const float inv = 1.0f / static_cast<float>(f->upem);
    // HarfBuzz gives the descender as negative below the baseline, hence the sign flip: with 1000
    // units per em, -293 becomes a descent of 0.293.
    f->metrics = {static_cast<float>(ext.ascender) * inv, -static_cast<float>(ext.descender) * inv,
                  static_cast<float>(ext.line_gap) * inv};
    set->faces.push_back(std::move(f));
  }
  set->id = m_->next_set_id++;
  return font_set_result{font_set(std::move(set)), std::nullopt};
}

}  // namespace engine
