// Renders one UTF-8 string to a PNG, black on white, through the game's text layer, so that
// shaping can be checked by eye or by OCR.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "engine/text/glyph_atlas.hpp"
#include "engine/text/shaper.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The initial values stand for options left off the command line; out starts empty, and parse
// insists that it be set.
struct args {
  std::string text;
  std::string out;
  float size = 32;
  float width = 0;
  int margin = 16;
  engine::base_direction dir = engine::base_direction::rtl;
  engine::text_align align = engine::text_align::start;
  std::vector<std::filesystem::path> font_dirs;
};

void usage() {
  std::fprintf(stderr,
               "usage: separ-text-render --text UTF8 --out FILE.png [--size PX] [--width PX]\n"
               "                         [--dir rtl|ltr|auto] [--align start|left|right|center]\n"
               "                         [--margin PX] [--font-dir DIR]...\n");
}

// Reads the arguments strictly as flag and value pairs. Repeating an option overwrites its earlier
// value, except that each --font-dir adds a directory.
bool parse(int argc, char** argv, args& a) {
  for (int i = 1; i < argc; ++i) {
    const std::string k = argv[i];
    // Must come before argv[++i], so a flag at the end of the line with no value fails here
    // instead of being read past the last argument.
    if (i + 1 >= argc) return false;
    const std::string v = argv[++i];
    if (k == "--text") a.text = v;
    else if (k == "--out") a.out = v;
    else if (k == "--size") a.size = std::strtof(v.c_str(), nullptr);
    else if (k == "--width") a.width = std::strtof(v.c_str(), nullptr);
    else if (k == "--margin") a.margin = std::atoi(v.c_str());
    else if (k == "--font-dir") a.font_dirs.emplace_back(v);
    else if (k == "--dir") {
      if (v == "rtl") a.dir = engine::base_direction::rtl;
      else if (v == "ltr") a.dir = engine::base_direction::ltr;
      else if (v == "auto") a.dir = engine::base_direction::automatic;
      else return false;
    } else if (k == "--align") {
      if (v == "start") a.align = engine::text_align::start;
      else if (v == "left") a.align = engine::text_align::left;
      else if (v == "right") a.align = engine::text_align::right;
      else if (v == "center") a.align = engine::text_align::center;
      else return false;
    } else {
      return false;
    }
  }
  // strtof gives 0 for text that is not a number, so "--size abc" is rejected by this check. An
  // empty text is let through and goes on to shaping.
  return !a.out.empty() && a.size > 0 && a.margin >= 0;
}

// Bilinear sample of a page in texel coordinates; outside the page reads as no ink.
float sample(std::span<const uint8_t> page, int n, float x, float y) {
  // Texel i has its centre at i + 0.5. After the shift, x = 3.5 becomes 3.0, so x0 = 3, fx = 0 and
  // only column 3 contributes.
  x -= 0.5f, y -= 0.5f;
  // A bare cast would round towards zero. With floor, x = -0.25 gives x0 = -1 and fx = 0.75, so
  // the page edge fades into the empty outside.
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = x - x0, fy = y - y0;
  auto at = [&](int px, int py) -> float {
    if (px < 0 || py < 0 || px >= n || py >= n) return 0;
    return page[static_cast<size_t>(py) * n + px] / 255.0f;
  };
  return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
         (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

}  // namespace

int main(int argc, char** argv) {
  args a;
  // Bad usage exits with 2, while failures in loading, glyph placement or writing exit with 1.
  if (!parse(argc, argv, a)) {
    usage();
    return 2;
  }
  engine::font_library lib;
  const auto requests = engine::persian_ui_fonts();
  // Giving any --font-dir replaces the default directories rather than extending them.
  const auto dirs = a.font_dirs.empty() ? engine::default_font_dirs() : a.font_dirs;
  auto loaded = lib.load(requests, dirs);
  if (!loaded.fonts) {
    std::fprintf(stderr, "separ-text-render: %s\n", loaded.error->message.c_str());
    return 1;
  }
  engine::font_set& fonts = *loaded.fonts;

  engine::shape_options opt;
  opt.direction = a.dir;
  opt.align = a.align;
  opt.max_width = a.width;
  opt.color = {0, 0, 0, 255};
  // The size used here must match the one passed to atlas.glyph below, or the glyph images would
  // not fit the positions laid out for them.
  const engine::shaped_text shaped = engine::shape_text(fonts, a.text, a.size, opt);

  // Rounded up so a fractional last column is kept: a width of 100.2 with a margin of 16 gives 101
  // + 32 = 133 pixels.
  const int w = static_cast<int>(std::ceil(shaped.width)) + 2 * a.margin;
  const int h = static_cast<int>(std::ceil(shaped.height)) + 2 * a.margin;
  // Channels are kept as floats from 0 to 1 while blending, so overlapping glyphs do not pile up
  // rounding errors.
  std::vector<float> r(static_cast<size_t>(w) * h, 1.0f), g(r), b(r);

  engine::glyph_atlas atlas(1024, 16);
  const int n = atlas.page_size();
  for (const auto& line : shaped.lines) {
    for (const auto& pg : line.glyphs) {
      auto q = atlas.glyph(fonts, pg.font, pg.glyph, a.size);
      if (!q) {
        std::fprintf(stderr, "separ-text-render: glyph %u of font %u could not be placed\n", pg.glyph, pg.font);
        return 1;
      }
      // Leaves before the divisions by the quad's width and height below.
      if (q->empty()) continue;
      const auto page = atlas.page_pixels(q->page);
      const float ox = pg.x + a.margin, oy = pg.y + a.margin;
      const float qx0 = ox + q->x0, qy0 = oy + q->y0, qx1 = ox + q->x1, qy1 = oy + q->y1;
      const float tx0 = q->uv.u0 * n, ty0 = q->uv.v0 * n;
      // Texels per image pixel: a quad 10 pixels wide that covers 20 texels gives sx = 2.
      const float sx = (q->uv.u1 - q->uv.u0) * n / (qx1 - qx0), sy = (q->uv.v1 - q->uv.v0) * n / (qy1 - qy0);
      // Rounds outwards to take in partly covered edge pixels, then clips to the image so the
      // index i stays in range. A quad from 10.3 to 18.6 visits columns 10 to 18; one wholly
      // outside visits none.
      const int px0 = std::max(0, static_cast<int>(std::floor(qx0))), px1 = std::min(w, static_cast<int>(std::ceil(qx1)));
      const int py0 = std::max(0, static_cast<int>(std::floor(qy0))), py1 = std::min(h, static_cast<int>(std::ceil(qy1)));
      for (int y = py0; y < py1; ++y) {
        for (int x = px0; x < px1; ++x) {
          // Measures from the pixel's centre: for x = 10, qx0 = 10.3 and sx = 1, the sample lies
          // 0.2 texels past tx0.
          const float cov = sample(page, n, tx0 + (x + 0.5f - qx0) * sx, ty0 + (y + 0.5f - qy0) * sy);
          const float al = std::clamp(cov, 0.0f, 1.0f) * pg.color.a / 255.0f;
          const size_t i = static_cast<size_t>(y) * w + x;
          // Blends the glyph over what is already there, so black at al = 0.25 on white leaves
          // 0.75.
          r[i] = r[i] * (1 - al) + pg.color.r / 255.0f * al;
          g[i] = g[i] * (1 - al) + pg.color.g / 255.0f * al;
          b[i] = b[i] * (1 - al) + pg.color.b / 255.0f * al;
        }
      }
    }
  }

  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < r.size(); ++i) {
    // Rounds to nearest, since a plain cast would truncate and darken: 0.999 becomes 255, not 254.
    rgb[i * 3 + 0] = static_cast<uint8_t>(std::lround(r[i] * 255));
    rgb[i * 3 + 1] = static_cast<uint8_t>(std::lround(g[i] * 255));
    rgb[i * 3 + 2] = static_cast<uint8_t>(std::lround(b[i] * 255));
  }
  // The last argument is the row stride in bytes, w * 3 because rows are packed without padding.
  if (!stbi_write_png(a.out.c_str(), w, h, 3, rgb.data(), w * 3)) {
    std::fprintf(stderr, "separ-text-render: cannot write %s\n", a.out.c_str());
    return 1;
  }
  return 0;
}
