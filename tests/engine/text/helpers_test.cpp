/*
 * Checks the text helpers that work without any font: digit conversion for display, normalising
 * typed input, UTF-8 decoding and encoding, and colour markup. Display and input go opposite ways,
 * since to_persian_digits turns ASCII digits into Persian ones while normalise_input turns Persian
 * and Arabic-Indic digits back into ASCII. Most cases are tables of input and expected output.
 */
#include "engine/text/persian.hpp"
#include "engine/text/rich_text.hpp"
#include "engine/text/utf8.hpp"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(PersianDigits, EveryAsciiDigitMapsToItsOwnPersianDigit) {
  EXPECT_EQ(to_persian_digits("0123456789"), "۰۱۲۳۴۵۶۷۸۹");
  EXPECT_EQ(to_persian_digits("امتیاز 18 از 250، ساعت 09:45"), "امتیاز ۱۸ از ۲۵۰، ساعت ۰۹:۴۵");
  // Digits inside a Latin word are converted too, and the half-space passes through untouched.
  EXPECT_EQ(to_persian_digits("می\u200Cخواهم v2"), "می\u200Cخواهم v۲");
}

TEST(NormaliseInput, MapsArabicFormsAndDigitsKeepsTheRest) {
  struct tcase {
    const char* in;
    const char* out;
  } cases[] = {
      {"علي", "علی"},                          // Arabic yeh -> Persian yeh
      {"كتاب", "کتاب"},                         // Arabic kaf -> Persian keheh
      {"۰۱۲۳۴۵۶۷۸۹", "0123456789"},            // Persian digits
      {"٠١٢٣٤٥٦٧٨٩", "0123456789"},            // Arabic-Indic digits
      {"می\u200Cخواهم", "می\u200Cخواهم"},      // the half-space survives
      {"Player_7 ی ک", "Player_7 ی ک"},        // already normal
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalise_input(c.in), c.out) << c.in;
  // The same word typed with the Arabic or the Persian yeh must end up as one string, or comparing
  // the two would fail.
  EXPECT_EQ(normalise_input("علي"), normalise_input("علی"));
}

TEST(Utf8, RoundTripsAndReplacesBrokenBytes) {
  const std::string s = "a\u06F1\u200C\U0001F600";
  EXPECT_EQ(utf8_to_utf32(s), U"a\u06F1\u200C\U0001F600");
  EXPECT_EQ(utf32_to_utf8(utf8_to_utf32(s)), s);
  // The literal is split because a hex escape takes as many hex digits as follow, and b is one.
  // Each undecodable byte becomes its own U+FFFD.
  EXPECT_EQ(utf8_to_utf32("a\xFF" "b"), U"a\uFFFDb");
  EXPECT_EQ(utf8_to_utf32("\xC0\xAF"), U"\uFFFD\uFFFD");   // overlong '/'
  EXPECT_EQ(utf8_to_utf32("\xE2\x82"), U"\uFFFD\uFFFD");   // cut short
}

constexpr rgba8 white{255, 255, 255, 255};
constexpr rgba8 red{255, 0, 0, 255};
constexpr rgba8 green{0, 255, 0, 255};
constexpr rgba8 blue{0, 0, 255, 255};

// Spans are half-open ranges of code points in the text left after valid tags are removed. In the
// Persian case six letters and a space fill 0 to 7, so the two red digits are 7 to 9. A closing
// tag returns to the enclosing colour, and a malformed tag stays in the text and is counted.
TEST(RichText, ParsesColourSpansAndLeavesOtherMarkupAsText) {
  struct tcase {
    const char* in;
    std::u32string text;
    std::vector<color_span> spans;
  } cases[] = {
      {"<color=#FF0000>a</color>b", U"ab", {{0, 1, red}, {1, 2, white}}},
      {"<color=#00ff00>a<color=#0000FF>b</color>c</color>d", U"abcd",
       {{0, 1, green}, {1, 2, blue}, {2, 3, green}, {3, 4, white}}},
      {"<color=#ff0000>ab", U"ab", {{0, 2, red}}},  // never closed: runs to the end
      {"<b>x</b>", U"<b>x</b>", {{0, 8, white}}},
      {"<color=#12345>x", U"<color=#12345>x", {{0, 15, white}}},
      {"<color=#12345g>x", U"<color=#12345g>x", {{0, 16, white}}},
      {"a</color>", U"a</color>", {{0, 9, white}}},  // nothing open
      {"امتیاز <color=#ff0000>۱۸</color>", U"امتیاز ۱۸", {{0, 7, white}, {7, 9, red}}},
      {"", U"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const rich_text r = parse_rich_text(c.in, white);
    EXPECT_EQ(r.text, c.text);
    // The loop below indexes r.spans by the expected count, so a differing size has to stop the
    // case here.
    ASSERT_EQ(r.spans.size(), c.spans.size());
    for (size_t i = 0; i < c.spans.size(); ++i) {
      EXPECT_EQ(r.spans[i].begin, c.spans[i].begin);
      EXPECT_EQ(r.spans[i].end, c.spans[i].end);
      EXPECT_EQ(r.spans[i].color, c.spans[i].color);
    }
  }
}

}  // namespace
}  // namespace engine
