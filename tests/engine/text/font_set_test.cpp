/*
 * Checks that font requests resolve to loaded fonts. The fixture's set is asked which font serves
 * a character, with the lowest index that has the glyph expected to win. A fresh font_library is
 * then given requests that pair a role with candidate files, and each load must hand back either
 * fonts or an error carrying its kind and role.
 */
#include "engine/text/font_set.hpp"

#include "tests/engine/text/text_fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace engine::test {
namespace {

TEST_F(text_test, GameFontsLoadWithPersianFirstAndLatinFallback) {
  ASSERT_EQ(fonts().size(), 2u);
  EXPECT_EQ(fonts().role(0), "persian");
  EXPECT_EQ(fonts().role(1), "latin");
  EXPECT_EQ(fonts().font_for(U'ب'), 0u);
  EXPECT_EQ(fonts().font_for(U'۷'), 0u);
  EXPECT_EQ(fonts().font_for(U'-'), 1u);
  // A code point that neither font covers gives nullopt, not a default index.
  EXPECT_EQ(fonts().font_for(U'\U0010FFFD'), std::nullopt);
  const font_metrics m = fonts().metrics(0);
  EXPECT_GT(m.ascent, 0.5f);
  EXPECT_GT(m.descent, 0.1f);
}

TEST(FontLibrary, MissingOrBrokenFontsAreErrorsNamingTheRole) {
  font_library lib;
  const std::vector<font_request> missing{{"persian", {"NoSuchFont.ttf", "/nowhere/Either.ttf"}}};
  auto r = lib.load(missing);
  EXPECT_FALSE(r.fonts);
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->what, font_error::kind::not_found);
  EXPECT_EQ(r.error->role, "persian");
  EXPECT_NE(r.error->message.find("NoSuchFont.ttf"), std::string::npos);

  const auto junk = std::filesystem::temp_directory_path() / "separ_text_junk_font.ttf";
  // The unnamed stream is destroyed at the end of this statement, so the bytes are on disk before
  // load reads them.
  std::ofstream(junk) << "not a font at all";
  const std::vector<font_request> broken{{"latin", {junk.string()}}};
  r = lib.load(broken);
  std::filesystem::remove(junk);
  EXPECT_FALSE(r.fonts);
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->what, font_error::kind::unreadable);
}

TEST(FontLibrary, SearchDirsAreTheCallersAndPathsOverrideThem) {
  font_library lib;
  const std::vector<font_request> bare{{"latin", {"DejaVuSans.ttf"}}};
  const std::vector<std::filesystem::path> none;
  // An empty directory list means a bare file name is found nowhere, even on a machine that has
  // the font installed.
  EXPECT_FALSE(lib.load(bare, none).fonts);
  const std::vector<std::filesystem::path> dejavu{"/usr/share/fonts/truetype/dejavu"};
  auto r = lib.load(bare, dejavu);
  ASSERT_TRUE(r.fonts) << r.error->message;
  EXPECT_EQ(r.fonts->path(0), "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

  // The first candidate found wins, even when an earlier one is missing.
  const std::vector<font_request> explicit_path{
      {"latin", {"/nowhere/NotoSans-Regular.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}}};
  // Absolute candidates need no search directory, so this succeeds with the empty list.
  r = lib.load(explicit_path, none);
  ASSERT_TRUE(r.fonts) << r.error->message;
  EXPECT_TRUE(r.fonts->has_glyph(0, U'-'));
}

}  // namespace
}  // namespace engine::test
