/*
 * Lays text out in em and scales it to pixels as the last step. shape_em() strips the markup, cuts
 * the text at '\n' and has analyse() fill in a level, font and script per code point. Each
 * paragraph is first shaped on a single line to get widths for break_lines(), then layout_line()
 * shapes the runs of each chosen line again. The helpers use paragraph indices, which p.offset
 * turns into whole-text ones. shape_cache stores the em layout, so a new size needs only scaled().
 */
#include "engine/text/shaper.hpp"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <cassert>
#include <cstring>

namespace engine {

namespace {

constexpr char32_t zwnj = 0x200C;
constexpr char32_t zwj = 0x200D;

// Break opportunities: spaces, but not the no-break ones, and never the half-space.
bool is_break_space(char32_t c) {
  return c == 0x20 || c == 0x09 || c == 0x1680 || (c >= 0x2000 && c <= 0x2006) ||
         (c >= 0x2008 && c <= 0x200A) || c == 0x205F || c == 0x3000;
}

bool is_mark(char32_t c) {
  switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
      return true;
    default:
      return false;
  }
}

// Characters that belong with their neighbour rather than choosing a font of their own.
bool follows_previous_font(char32_t c) {
  return is_mark(c) || c == zwnj || c == zwj || (c >= 0xFE00 && c <= 0xFE0F);
}

bool real_script(hb_script_t s) {
  return s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN;
}

// The vectors run parallel to cps, one entry per code point, once analyse() has filled them. cps
// is a view into shaped_text::text, which must stay unchanged while the paragraph is in use.
struct paragraph {
  std::u32string_view cps;
  uint32_t offset = 0;  // index of cps[0] in the whole text
  std::vector<FriBidiCharType> types;
  std::vector<FriBidiLevel> levels;
  FriBidiParType base = FRIBIDI_PAR_RTL;
  std::vector<uint16_t> font;
  std::vector<hb_script_t> script;
};

struct run {
  uint32_t begin, end;  // paragraph indices
};

// Bidi levels, font and script for every code point of a paragraph.
void analyse(const font_set& fonts, paragraph& p, base_direction dir) {
  const auto n = static_cast<FriBidiStrIndex>(p.cps.size());
  const auto* str = reinterpret_cast<const FriBidiChar*>(p.cps.data());
  p.types.resize(n);
  p.levels.assign(n, 0);
  std::vector<FriBidiBracketType> brackets(n);
  fribidi_get_bidi_types(str, n, p.types.data());
  fribidi_get_bracket_types(str, n, p.types.data(), brackets.data());
  // The weak value lets FriBidi take the direction from the first strong character. It writes the
  // resolved direction back to p.base, which layout_line() reads later.
  p.base = dir == base_direction::ltr   ? FRIBIDI_PAR_LTR
           : dir == base_direction::rtl ? FRIBIDI_PAR_RTL
                                        : FRIBIDI_PAR_WRTL;
  if (n > 0 &&
      fribidi_get_par_embedding_levels_ex(p.types.data(), brackets.data(), n, &p.base, p.levels.data()) == 0) {
    // Only an allocation failure gets here; keep going with a flat line at the base level.
    p.base = dir == base_direction::ltr ? FRIBIDI_PAR_LTR : FRIBIDI_PAR_RTL;
    p.levels.assign(n, FRIBIDI_IS_RTL(p.base) ? 1 : 0);
  }
  if (n == 0 && p.base == FRIBIDI_PAR_WRTL) p.base = FRIBIDI_PAR_RTL;

  p.font.assign(n, 0);
  for (FriBidiStrIndex i = 0; i < n; ++i) {
    const char32_t c = p.cps[i];
    // A mark or space stays in the previous font if that font has it, so a mark is shaped together
    // with its base. The two joiners stay even without a glyph, as they act on their neighbours.
    // At index 0 there is no previous font to keep.
    if (i > 0 && (follows_previous_font(c) || is_break_space(c)) &&
        (c == zwnj || c == zwj || fonts.has_glyph(p.font[i - 1], c))) {
      p.font[i] = p.font[i - 1];
      continue;
    }
    p.font[i] = static_cast<uint16_t>(fonts.font_for(c).value_or(0));
  }

  hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
  p.script.assign(n, HB_SCRIPT_COMMON);
  hb_script_t last = HB_SCRIPT_COMMON;
  // Spaces, digits and punctuation have no script of their own and take the last real one: in
  // "abc, 12" all seven code points become Latin. Otherwise the comma would start a new run.
  for (FriBidiStrIndex i = 0; i < n; ++i) {
    const hb_script_t s = hb_unicode_script(uf, p.cps[i]);
    if (real_script(s)) last = s;
    p.script[i] = last;
  }
  // Leading neutrals take the first real script after them.
  const auto first_real = std::find_if(p.script.begin(), p.script.end(), real_script);
  if (first_real != p.script.end()) std::fill(p.script.begin(), first_real, *first_real);
}

// Splits [begin, end) where level, font or script changes.
std::vector<run> split_runs(const paragraph& p, uint32_t begin, uint32_t end) {
  std::vector<run> runs;
  for (uint32_t i = begin; i < end;) {
    uint32_t j = i + 1;
    while (j < end && p.levels[j] == p.levels[i] && p.font[j] == p.font[i] && p.script[j] == p.script[i]) ++j;
    runs.push_back({i, j});
    i = j;
  }
  return runs;
}

struct shaped_glyph {
  uint16_t font;
  uint32_t glyph;
  uint32_t cluster;  // paragraph index
  float x_off, y_off, advance;  // em
};

// Shapes one run with the whole paragraph as context, so letters join across a font change.
void shape_run(const font_set& fonts, const paragraph& p, run r, hb_buffer_t* buf,
               std::vector<shaped_glyph>& out) {
  // Clearing also resets direction, script and language. The guess below fills in only unset
  // properties, so values from the last run would otherwise stick.
  hb_buffer_clear_contents(buf);
  // Marks keep a cluster value of their own, so width and colour can be looked up per code point;
  // a ligature takes the lowest index of its parts.
  hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
  hb_buffer_add_codepoints(buf, reinterpret_cast<const hb_codepoint_t*>(p.cps.data()),
                           static_cast<int>(p.cps.size()), r.begin, static_cast<int>(r.end - r.begin));
  unsigned flags = HB_BUFFER_FLAG_DEFAULT;
  if (r.begin == 0) flags |= HB_BUFFER_FLAG_BOT;
  if (r.end == p.cps.size()) flags |= HB_BUFFER_FLAG_EOT;
  hb_buffer_set_flags(buf, static_cast<hb_buffer_flags_t>(flags));
  // Odd levels run right to left. HarfBuzz returns such a run in visual order, so glyphs are
  // placed left to right in both cases.
  hb_buffer_set_direction(buf, (p.levels[r.begin] & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  const hb_script_t script = p.script[r.begin];
  if (real_script(script)) hb_buffer_set_script(buf, script);
  if (script == HB_SCRIPT_ARABIC) hb_buffer_set_language(buf, hb_language_from_string("fa", -1));
  hb_buffer_guess_segment_properties(buf);

  const uint16_t font = p.font[r.begin];
  hb_shape(fonts.harfbuzz_font(font), buf, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
  const float inv = 1.0f / static_cast<float>(fonts.units_per_em(font));
  for (unsigned i = 0; i < count; ++i) {
    out.push_back({font, info[i].codepoint, info[i].cluster, static_cast<float>(pos[i].x_offset) * inv,
                   static_cast<float>(pos[i].y_offset) * inv, static_cast<float>(pos[i].x_advance) * inv});
  }
}

// Advance of every code point when the paragraph is laid out on one line; a ligature's width
// goes to its first code point. Sums of these measure candidate lines without reshaping.
std::vector<float> logical_advances(const font_set& fonts, const paragraph& p, hb_buffer_t* buf) {
  std::vector<float> adv(p.cps.size(), 0.0f);
  std::vector<shaped_glyph> glyphs;
  for (run r : split_runs(p, 0, static_cast<uint32_t>(p.cps.size()))) {
    glyphs.clear();
    shape_run(fonts, p, r, buf, glyphs);
    for (const auto& g : glyphs) adv[g.cluster] += g.advance;
  }
  return adv;
}

// Used when a long word is cut. A cut right after a ZWNJ is allowed, but not right after a ZWJ,
// which would part letters meant to join.
bool can_break_before(std::u32string_view cps, size_t i) {
  return i > 0 && i < cps.size() && !is_mark(cps[i]) && cps[i] != zwnj && cps[i] != zwj &&
         cps[i - 1] != zwj;
}

// Greedy breaking on the logical text. Spaces at a break belong to neither line; a word wider
// than the line is cut where it must be, never inside a base+mark cluster.
std::vector<run> break_lines(const paragraph& p, const std::vector<float>& adv, float max_width) {
  const auto n = static_cast<uint32_t>(p.cps.size());
  // An empty paragraph still yields one line, so a blank line in the text takes up height.
  if (max_width <= 0 || n == 0) return {{0, n}};
  std::vector<run> lines;
  uint32_t start = 0;
  while (start < n) {
    float width = 0;             // content up to content_end
    float width_spaces = 0;      // plus the spaces after it
    uint32_t content_end = start;
    uint32_t pos = start;
    uint32_t line_end = n, next = n;
    while (true) {
      uint32_t we = pos;
      float ww = 0;
      while (we < n && !is_break_space(p.cps[we])) ww += adv[we++];
      // With a limit of 7, words of 3 and 4 and a space of 1, 4 + 4 = 8 is too wide: the line ends
      // after the first word and the next starts at the second.
      if (pos != start && width_spaces + ww > max_width) {
        line_end = content_end, next = pos;
        break;
      }
      if (pos == start && ww > max_width) {
        uint32_t k = pos;
        float w = 0;
        while (k < we) {
          uint32_t c = k + 1;  // one cluster: a base and everything that may not be split off
          float cw = adv[k];
          while (c < we && !can_break_before(p.cps, c)) cw += adv[c++];
          // The first cluster is taken even if it alone is too wide, or the outer loop would never
          // advance. With clusters of 1 and a limit of 2.5, the cut falls after two.
          if (k != pos && w + cw > max_width) break;
          w += cw;
          k = c;
        }
        line_end = k, next = k;
        break;
      }
      width = width_spaces + ww;
      content_end = we;
      uint32_t se = we;
      float ws = 0;
      while (se < n && is_break_space(p.cps[se])) ws += adv[se++];
      width_spaces = width + ws;
      pos = se;
      if (pos >= n) {
        // Trailing spaces at the end of the paragraph stay on its last line and count towards its
        // width, unlike those at a wrap.
        line_end = n, next = n;
        break;
      }
    }
    lines.push_back({start, line_end});
    start = next;
  }
  return lines;
}

shaped_line layout_line(const font_set& fonts, paragraph& p, run line, const std::vector<rgba8>& colors,
                        hb_buffer_t* buf, float line_spacing) {
  shaped_line out;
  out.rtl = FRIBIDI_IS_RTL(p.base);
  out.text_begin = p.offset + line.begin;
  out.text_end = p.offset + line.end;
  // Font 0 counts even when no glyph uses it, which gives an empty line its height and supplies
  // the line gap.
  std::vector<uint16_t> used{0};
  if (line.end > line.begin) {
    const auto len = static_cast<FriBidiStrIndex>(line.end - line.begin);
    std::vector<FriBidiStrIndex> map(p.cps.size());
    for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<FriBidiStrIndex>(i);
    // No flags: marks stay after their base in logical order inside each run, which is what
    // HarfBuzz expects, and the map keeps every run contiguous.
    if (fribidi_reorder_line(0, p.types.data(), len, static_cast<FriBidiStrIndex>(line.begin), p.base,
                             p.levels.data(), nullptr, map.data()) == 0) {
      // Allocation failure: logical order is still better than nothing.
      for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<FriBidiStrIndex>(i);
    }
    // Must follow the reordering: fribidi_reorder_line() resets trailing whitespace in p.levels to
    // the base level, and the runs have to match the levels behind the map.
    const auto runs = split_runs(p, line.begin, line.end);
    std::vector<uint32_t> run_of(p.cps.size(), 0);
    for (uint32_t r = 0; r < runs.size(); ++r)
      for (uint32_t i = runs[r].begin; i < runs[r].end; ++i) run_of[i] = r;

    std::vector<shaped_glyph> glyphs;
    float pen = 0;
    uint32_t prev_run = UINT32_MAX;
    for (uint32_t v = line.begin; v < line.end; ++v) {
      // map[v] is the logical index shown at visual position v. An rtl line with levels 1 1 2 2 1
      // 1 gives 5 4 2 3 1 0, so its runs are shaped in the order [4,6), [2,4), [0,2), each once.
      const uint32_t r = run_of[static_cast<uint32_t>(map[v])];
      if (r == prev_run) continue;
      prev_run = r;
      glyphs.clear();
      shape_run(fonts, p, runs[r], buf, glyphs);
      for (const auto& g : glyphs) {
        positioned_glyph pg;
        pg.font = g.font;
        pg.glyph = g.glyph;
        pg.x = pen + g.x_off;
        pg.y = -g.y_off;
        pg.advance = g.advance;
        pg.color = colors[p.offset + g.cluster];
        pg.cluster = p.offset + g.cluster;
        pen += g.advance;
        out.glyphs.push_back(pg);
      }
      if (std::find(used.begin(), used.end(), p.font[runs[r].begin]) == used.end())
        used.push_back(p.font[runs[r].begin]);
    }
    out.width = pen;
  }
  float gap = 0;
  for (uint16_t f : used) {
    const font_metrics m = fonts.metrics(f);
    out.ascent = std::max(out.ascent, m.ascent);
    out.descent = std::max(out.descent, m.descent);
    if (f == 0) gap = m.line_gap;
  }
  // Ascent 0.9, descent 0.3 and gap 0.1 at spacing 1.5 give 1.3 * 1.5 = 1.95 em. The baseline
  // within the line ignores the spacing, so the extra space lands below the text.
  out.height = (out.ascent + out.descent + gap) * line_spacing;
  return out;
}

shaped_text shape_em(const font_set& fonts, std::string_view utf8, float max_width_em, const shape_options& opt) {
  assert(fonts.size() > 0);
  shaped_text out;
  rich_text rich = parse_rich_text(utf8, opt.color);
  std::vector<rgba8> colors(rich.text.size(), opt.color);
  for (const auto& s : rich.spans) std::fill(colors.begin() + s.begin, colors.begin() + s.end, s.color);
  out.text = std::move(rich.text);

  hb_buffer_t* buf = hb_buffer_create();
  const std::u32string_view all = out.text;
  float y = 0;
  size_t start = 0;
  while (true) {
    // A text ending in '\n' gets a final empty paragraph, and an empty string gets one too, so
    // there is at least one line.
    const size_t nl = all.find(U'\n', start);
    const size_t end = nl == std::u32string_view::npos ? all.size() : nl;
    paragraph p;
    p.cps = all.substr(start, end - start);
    p.offset = static_cast<uint32_t>(start);
    analyse(fonts, p, opt.direction);
    const auto adv = logical_advances(fonts, p, buf);
    for (run l : break_lines(p, adv, max_width_em)) {
      shaped_line line = layout_line(fonts, p, l, colors, buf, opt.line_spacing);
      line.baseline = y + line.ascent;
      y += line.height;
      out.lines.push_back(std::move(line));
    }
    if (nl == std::u32string_view::npos) break;
    start = nl + 1;
  }
  hb_buffer_destroy(buf);

  for (const auto& l : out.lines) out.width = std::max(out.width, l.width);
  if (max_width_em > 0) out.width = max_width_em;
  out.height = y;
  // Alignment needs the final width, so glyphs receive their line offset in this second pass. For
  // a width of 10 and a line of 4, right gives x = 6 and center gives 3.
  for (auto& l : out.lines) {
    text_align a = opt.align;
    if (a == text_align::start) a = l.rtl ? text_align::right : text_align::left;
    l.x = a == text_align::left ? 0 : a == text_align::right ? out.width - l.width : (out.width - l.width) / 2;
    for (auto& g : l.glyphs) {
      g.x += l.x;
      g.y += l.baseline;
    }
  }
  return out;
}

shaped_text scaled(shaped_text t, float s) {
  t.width *= s;
  t.height *= s;
  for (auto& l : t.lines) {
    l.x *= s, l.baseline *= s, l.width *= s, l.ascent *= s, l.descent *= s, l.height *= s;
    for (auto& g : l.glyphs) g.x *= s, g.y *= s, g.advance *= s;
  }
  return t;
}

}  // namespace

shaped_text shape_text(const font_set& fonts, std::string_view utf8, float size_px, const shape_options& options) {
  assert(size_px > 0);
  return scaled(shape_em(fonts, utf8, options.max_width > 0 ? options.max_width / size_px : 0, options), size_px);
}

// Room for at least one entry, so the one just added survives eviction and shape() can return
// lru_.front().
shape_cache::shape_cache(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

void shape_cache::clear() {
  lru_.clear();
  index_.clear();
}

shaped_text shape_cache::shape(const font_set& fonts, std::string_view utf8, float size_px,
                               const shape_options& options) {
  assert(size_px > 0);
  const float max_em = options.max_width > 0 ? options.max_width / size_px : 0;
  std::string key;
  // Appends raw bytes field by field, which keeps struct padding out of the key. The text goes
  // last, after fields of fixed size, so its bytes cannot be mistaken for an option.
  auto put = [&key](const auto& v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
  put(fonts.id());
  put(max_em);
  put(options.direction);
  put(options.align);
  put(options.line_spacing);
  put(options.color);
  key.append(utf8);

  auto it = index_.find(key);
  if (it != index_.end()) {
    ++hits_;
    // Moves the entry to the front while the iterators held by index_ stay valid.
    lru_.splice(lru_.begin(), lru_, it->second);
    return scaled(it->second->second, size_px);
  }
  ++misses_;
  lru_.emplace_front(key, shape_em(fonts, utf8, max_em, options));
  index_.emplace(std::move(key), lru_.begin());
  if (lru_.size() > capacity_) {
    // The index entry goes first, because its key is read from the list entry that pop_back()
    // destroys.
    index_.erase(lru_.back().first);
    lru_.pop_back();
  }
  return scaled(lru_.front().second, size_px);
}

}  // namespace engine
