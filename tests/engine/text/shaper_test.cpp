/*
 * Checks the step from marked-up UTF-8 text to lines of positioned glyphs: bidi order, colours,
 * font fallback, joining, wrapping, alignment and scaling. Glyphs in a line are stored from left
 * to right as drawn, while each glyph's cluster leads back to its character in the tag-free
 * logical text. A line's text_begin and text_end index that same text, so tests can rebuild a
 * paragraph from its lines. The cache is checked against fresh calls to shape_text.
 */
#include "engine/text/shaper.hpp"

#include "tests/engine/text/text_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace engine::test {
namespace {

using dir = base_direction;

// One bidi case: logical is the text in reading order, and direction is the paragraph direction to
// force or to detect.
struct order_case {
  const char* name;
  std::string logical;
  dir direction;
  std::string expected;  // left to right as drawn
};

TEST_F(text_test, VisualOrderKeepsNumbersAndLatinLeftToRight) {
  // A right-to-left paragraph starts at the right edge, so the first word in logical comes last in
  // expected, while runs of digits or Latin words keep their own order inside. In the score
  // without letters the hyphen does join the digits into one number, so nothing swaps. Where the
  // direction is detected as right-to-left before Score, the colon and space between the two
  // scripts follow the paragraph and land to the right of Score.
  const order_case cases[] = {
      {"two digits", "امتیاز ۱۸", dir::rtl, "۱۸ " + rev("امتیاز")},
      {"all ten digits", "ارقام ۰۱۲۳۴۵۶۷۸۹", dir::rtl, "۰۱۲۳۴۵۶۷۸۹ " + rev("ارقام")},
      {"time", "ساعت ۰۹:۴۵", dir::rtl, "۰۹:۴۵ " + rev("ساعت")},
      // After Arabic letters the digits are Arabic numbers, which a hyphen does not join: the
      // two numbers keep their digits in order and read right to left as ۱۲ then ۳۴.
      {"score", "نتیجه ۱۲-۳۴", dir::rtl, "۳۴-۱۲ " + rev("نتیجه")},
      {"score, no letters", "۱۲-۳۴", dir::rtl, "۱۲-۳۴"},
      {"two numbers", "۳ از ۱۰۰", dir::rtl, "۱۰۰ " + rev("از") + " ۳"},
      {"ascii digits", "ماموریت 13", dir::rtl, "13 " + rev("ماموریت")},
      {"latin phrase", "بازی Air Defence شروع", dir::rtl,
       rev("شروع") + " Air Defence " + rev("بازی")},
      {"hyphen and colon", "شروع عملیات -ماموریت:", dir::rtl, rev("شروع عملیات -ماموریت:")},
      {"half-space", "می\u200Cخواهم ۲", dir::rtl, "۲ " + rev("می\u200Cخواهم")},
      {"ltr paragraph", "Level ۵ شروع", dir::ltr, "Level ۵ " + rev("شروع")},
      {"auto picks ltr", "Score: امتیاز", dir::automatic, "Score: " + rev("امتیاز")},
      {"auto picks rtl", "امتیاز: Score", dir::automatic, "Score :" + rev("امتیاز")},
      {"auto, no letters", "۱۸", dir::automatic, "۱۸"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shape_options opt;
    opt.direction = c.direction;
    const shaped_text t = shape_text(fonts(), c.logical, 24, opt);
    ASSERT_EQ(t.lines.size(), 1u);
    EXPECT_EQ(visual(t, t.lines[0]), c.expected);
  }
}

TEST_F(text_test, ColourFollowsItsCharactersThroughReordering) {
  const rgba8 white{255, 255, 255, 255}, red{255, 0, 0, 255};
  // Logical: امتیاز ۱۸ از ۲۰ with ۱۸ red; drawn: ۲۰ از ۱۸ امتیاز from left to right.
  const shaped_text t = shape_text(fonts(), "امتیاز <color=#ff0000>۱۸</color> از ۲۰", 20);
  ASSERT_EQ(t.lines.size(), 1u);
  ASSERT_EQ(t.text, U"امتیاز ۱۸ از ۲۰");
  std::vector<float> red_x;
  float word_left = 1e9f;
  for (const auto& g : t.lines[0].glyphs) {
    // Clusters count code points with the tags removed: the first word is 0 to 5, a space is 6,
    // the red digits are 7 and 8, and the last number is 13 and 14.
    const bool in_red = g.cluster == 7 || g.cluster == 8;
    EXPECT_EQ(g.color, in_red ? red : white) << "cluster " << g.cluster;
    if (in_red) red_x.push_back(g.x);
    if (g.cluster < 6) word_left = std::min(word_left, g.x);
    if (g.cluster >= 13) {
      EXPECT_LT(g.x, word_left);  // ۲۰ is left of everything else
    }
  }
  // Exactly one glyph per red digit is needed before the two are indexed below.
  ASSERT_EQ(red_x.size(), 2u);
  EXPECT_LT(red_x[0], red_x[1]);  // ۱ left of ۸
  EXPECT_LT(red_x[1], word_left);
}

TEST_F(text_test, CharactersMissingFromThePersianFontComeFromTheLatinOne) {
  // Guards the premise: if the Persian font had a hyphen, the cases below would pass without using
  // the fallback.
  ASSERT_FALSE(fonts().has_glyph(0, U'-')) << "the fallback is not exercised by this font";
  for (const char* s : {"شروع عملیات -ماموریت:", "نتیجه ۱۲-۳۴", "نسخه Separ-2", "پایان — Game over"}) {
    SCOPED_TRACE(s);
    const shaped_text t = shape_text(fonts(), s, 24);
    ASSERT_EQ(t.lines.size(), 1u);
    for (const auto& g : t.lines[0].glyphs) {
      // Glyph 0 is the font's missing-glyph box, so any other id means some font really covered
      // the character.
      EXPECT_NE(g.glyph, 0u) << "missing glyph for U+" << std::hex << static_cast<uint32_t>(t.text[g.cluster]);
      const char32_t c = t.text[g.cluster];
      if (c == U'-') {
        EXPECT_EQ(fonts().role(g.font), "latin");
      }
      // This block also holds the Persian digits, so they too must stay in the Persian font and
      // not drift to the Latin one.
      if (c >= 0x0600 && c <= 0x06FF) {
        EXPECT_EQ(fonts().role(g.font), "persian");
      }
    }
  }
}

TEST_F(text_test, HalfSpaceIsKeptAndStopsJoining) {
  const shaped_text with = shape_text(fonts(), "می\u200Cخواهم", 24);
  const shaped_text without = shape_text(fonts(), "میخواهم", 24);
  ASSERT_EQ(with.text, U"می\u200Cخواهم");
  // Finds the glyph that came from one character, or 0 when no glyph carries that cluster. The
  // half-space takes an index of its own, so خ is cluster 3 with it and 2 without.
  auto glyph_of = [](const shaped_text& t, uint32_t cluster) {
    for (const auto& g : t.lines[0].glyphs)
      if (g.cluster == cluster) return g.glyph;
    return 0u;
  };
  // ی before the half-space takes its final form; joined to خ it is medial.
  EXPECT_NE(glyph_of(with, 1), glyph_of(without, 1));
  // خ starts a new joined group after the half-space: initial, as at a word start.
  EXPECT_EQ(glyph_of(with, 3), glyph_of(shape_text(fonts(), "خواهم", 24), 0));

  // A half-space is no break point: the whole word moves to the next line.
  const float first = shape_text(fonts(), "الف ب", 24).width;
  shape_options opt;
  // There is room for الف and ب but not for پ as well. If the half-space allowed a break, ب would
  // stay on the first line.
  opt.max_width = first + 1;
  const shaped_text wrapped = shape_text(fonts(), "الف ب\u200Cپ", 24, opt);
  ASSERT_EQ(wrapped.lines.size(), 2u);
  EXPECT_EQ(visual(wrapped, wrapped.lines[0]), rev("الف"));
  EXPECT_EQ(visual(wrapped, wrapped.lines[1]), rev("ب\u200Cپ"));
}

TEST_F(text_test, WrappedPersianReadsRightToLeftOnEveryLine) {
  const std::string text = "تعداد کافی نیست به فروشگاه مراجعه کنید";
  shape_options opt;
  opt.max_width = 180;
  const shaped_text t = shape_text(fonts(), text, 24, opt);
  // With fewer lines there would be no middle line, which has a break on both sides.
  ASSERT_GE(t.lines.size(), 3u);
  const std::u32string logical = utf8_to_utf32(text);
  std::u32string joined;
  float prev_baseline = -1;
  for (const auto& line : t.lines) {
    const std::u32string own = logical.substr(line.text_begin, line.text_end - line.text_begin);
    EXPECT_EQ(visual(t, line), rev(utf32_to_utf8(own)));
    EXPECT_LE(line.width, opt.max_width);
    EXPECT_NEAR(line.x + line.width, opt.max_width, 1e-3);  // right aligned
    // Baselines grow downwards, and starting from -1 lets the first line pass.
    EXPECT_GT(line.baseline, prev_baseline);
    prev_baseline = line.baseline;
    // The space at a break belongs to neither line's range, so one is put back between lines
    // before comparing with the whole text.
    joined += (joined.empty() ? U"" : U" ") + own;
  }
  EXPECT_EQ(joined, logical);  // first words on the first line, nothing lost or repeated
  EXPECT_EQ(t.lines[0].text_begin, 0u);
}

TEST_F(text_test, WrappingNumbersAndLatinKeepsEachLineInBidiOrder) {
  shape_options opt;
  // The limit is the width of the first four words plus a little slack, so the break must fall
  // right after ۲۰. Order has to be worked out per line after breaking: cutting an already
  // reordered paragraph would put its last words on the first line.
  opt.max_width = shape_text(fonts(), "امتیاز ۱۸ از ۲۰", 24).width + 2;
  const shaped_text t = shape_text(fonts(), "امتیاز ۱۸ از ۲۰ در مرحله 3", 24, opt);
  ASSERT_EQ(t.lines.size(), 2u);
  EXPECT_EQ(visual(t, t.lines[0]), "۲۰ " + rev("از") + " ۱۸ " + rev("امتیاز"));
  EXPECT_EQ(visual(t, t.lines[1]), "3 " + rev("مرحله") + " " + rev("در"));
}

TEST_F(text_test, LongWordIsCutWhereItMustAndParagraphsSplitAtNewline) {
  shape_options opt;
  opt.direction = dir::ltr;
  opt.max_width = 60;
  const shaped_text t = shape_text(fonts(), "Supercalifragilistic\n\nab", 20, opt);
  // At least two pieces of the long word, one empty line and one line for ab make four.
  ASSERT_GE(t.lines.size(), 4u);
  std::u32string joined;
  for (const auto& line : t.lines) {
    EXPECT_LE(line.width, opt.max_width);
    joined += t.text.substr(line.text_begin, line.text_end - line.text_begin);
  }
  // Neither newline falls inside a line's range, so the joined text holds only the letters.
  EXPECT_EQ(joined, U"Supercalifragilisticab");
  // The short ab fills a single last line, which puts the empty paragraph second from the end.
  EXPECT_TRUE(t.lines[t.lines.size() - 2].glyphs.empty());  // the empty paragraph keeps its line
  EXPECT_GT(t.lines[t.lines.size() - 2].height, 0);
}

// Layout must be purely proportional, with no rounding per size, or text would jitter while its
// size is animated. At 19.7 the factor is 1.97, so a glyph at x 30 in the base layout belongs at
// 59.1.
TEST_F(text_test, PositionsScaleExactlyWithFractionalSizes) {
  const std::string s = "شروع <color=#ff0000>عملیات</color> ۱۲:۳۰ Go";
  const shaped_text base = shape_text(fonts(), s, 10);
  for (float size : {12.0f, 12.1f, 19.7f, 32.0f}) {
    const shaped_text t = shape_text(fonts(), s, size);
    const float k = size / 10;
    // Glyphs are compared pairwise below, so the counts must match first.
    ASSERT_EQ(t.lines[0].glyphs.size(), base.lines[0].glyphs.size());
    EXPECT_FLOAT_EQ(t.width, base.width * k);
    EXPECT_FLOAT_EQ(t.height, base.height * k);
    for (size_t i = 0; i < t.lines[0].glyphs.size(); ++i) {
      const auto& a = base.lines[0].glyphs[i];
      const auto& b = t.lines[0].glyphs[i];
      EXPECT_EQ(a.glyph, b.glyph);
      EXPECT_NEAR(b.x, a.x * k, 1e-3f);
      EXPECT_NEAR(b.y, a.y * k, 1e-3f);
    }
  }
}

TEST_F(text_test, AlignmentPlacesLinesWithinTheWidth) {
  struct tcase {
    dir direction;
    text_align align;
    float expected_x;  // as a share of the free space
  } cases[] = {
      {dir::rtl, text_align::start, 1}, {dir::ltr, text_align::start, 0}, {dir::rtl, text_align::left, 0},
      {dir::ltr, text_align::right, 1}, {dir::rtl, text_align::center, 0.5f},
  };
  for (const auto& c : cases) {
    shape_options opt;
    opt.direction = c.direction;
    opt.align = c.align;
    opt.max_width = 400;
    const shaped_text t = shape_text(fonts(), "امتیاز ۱۸", 20, opt);
    const auto& line = t.lines[0];
    EXPECT_NEAR(line.x, (400 - line.width) * c.expected_x, 1e-3) << static_cast<int>(c.align);
    EXPECT_NEAR(line.glyphs.front().x - line.x, 0, 2.0f);  // glyphs moved with the line
  }
}

// One miss over the whole range of sizes shows that size is no part of the cache key: a stored
// layout is scaled to the size asked. Each result is held against a fresh shape_text call at that
// size.
TEST_F(text_test, CacheGivesTheSameLayoutAtAnySize) {
  shape_cache cache(8);
  const std::string s = "امتیاز <color=#00ff00>۱۸</color>";
  for (float size = 12; size < 32; size += 0.1f) {
    const shaped_text a = cache.shape(fonts(), s, size);
    const shaped_text b = shape_text(fonts(), s, size);
    ASSERT_EQ(a.lines[0].glyphs.size(), b.lines[0].glyphs.size());
    EXPECT_FLOAT_EQ(a.width, b.width);
    EXPECT_FLOAT_EQ(a.lines[0].glyphs.back().x, b.lines[0].glyphs.back().x);
  }
  EXPECT_EQ(cache.misses(), 1u);
  shape_options other;
  other.color = {1, 2, 3, 255};
  // The last glyph is the rightmost one, the first letter of the untagged word, so it takes the
  // default colour. A new default must miss, or the text would come back in the old colour.
  EXPECT_EQ(cache.shape(fonts(), s, 20, other).lines[0].glyphs.back().color, other.color);
  EXPECT_EQ(cache.misses(), 2u);
}

}  // namespace
}  // namespace engine::test

namespace engine::test {
namespace {

TEST_F(text_test, EachParagraphFindsItsOwnDirection) {
  shape_options opt;
  opt.direction = base_direction::automatic;
  opt.max_width = 300;
  // Newlines count in the text: Hello and its number fill 0 to 7, the second paragraph 9 to 15, so
  // the third starts at 17.
  const shaped_text t = shape_text(fonts(), "Hello ۱۸\nسلام 18\n۴۲", 20, opt);
  ASSERT_EQ(t.lines.size(), 3u);
  EXPECT_FALSE(t.lines[0].rtl);
  EXPECT_NEAR(t.lines[0].x, 0, 1e-3);
  EXPECT_EQ(visual(t, t.lines[0]), "Hello ۱۸");
  EXPECT_TRUE(t.lines[1].rtl);
  // Start alignment follows each paragraph's own direction, so this line ends at the 300 px limit
  // while the first one begins at 0.
  EXPECT_NEAR(t.lines[1].x + t.lines[1].width, 300, 1e-3);
  EXPECT_EQ(visual(t, t.lines[1]), "18 " + rev("سلام"));
  EXPECT_TRUE(t.lines[2].rtl);  // no letters: the UI's own direction
  EXPECT_EQ(t.lines[2].text_begin, 17u);
}

}  // namespace
}  // namespace engine::test
