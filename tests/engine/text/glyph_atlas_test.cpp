/*
 * Checks the cache that rasterises glyphs into shared pages and returns a quad for the size asked.
 * Text is shaped first to get font and glyph ids, and those ids go to the atlas with a pixel size.
 * The atlas rounds the size up to a bucket, reuses that bucket's bitmap and scales the quad. The
 * tests rely on three different answers: a quad with ink, an empty quad for a glyph without ink,
 * and no value when the pages are full.
 */
#include "engine/text/glyph_atlas.hpp"

#include "tests/engine/text/text_fixture.hpp"

#include <gtest/gtest.h>


namespace engine::test {
namespace {

TEST_F(text_test, GrowingSizeUsesAFewBucketsAndStopsTouchingTheAtlas) {
  glyph_atlas atlas(512, 2);
  const shaped_text t = shape_text(fonts(), "پیام", 12);
  ASSERT_FALSE(t.lines[0].glyphs.empty());
  // Counting in tenths of a pixel keeps both ends exact, 12.0 and 32.0, where adding 0.1f
  // repeatedly would drift.
  for (int step = 120; step <= 320; ++step) {
    for (const auto& g : t.lines[0].glyphs) ASSERT_TRUE(atlas.glyph(fonts(), g.font, g.glyph, step / 10.0f));
  }
  // 12..32 px falls in the 16, 24 and 32 px buckets.
  EXPECT_EQ(atlas.glyph_count(), 3 * t.lines[0].glyphs.size());

  ASSERT_TRUE(atlas.dirty(0));
  atlas.mark_clean(0);
  for (int step = 120; step <= 320; ++step) {
    for (const auto& g : t.lines[0].glyphs) atlas.glyph(fonts(), g.font, g.glyph, step / 10.0f);
  }
  EXPECT_FALSE(atlas.dirty(0));  // nothing new: the renderer uploads nothing
}

TEST_F(text_test, QuadScalesWithSizeInsideABucket) {
  glyph_atlas atlas(512, 1);
  const uint32_t g = shape_text(fonts(), "ش", 20).lines[0].glyphs[0].glyph;
  const auto a = atlas.glyph(fonts(), 0, g, 32);
  const auto b = atlas.glyph(fonts(), 0, g, 25);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(glyph_atlas::bucket_for(25), 32);
  EXPECT_FALSE(a->empty());
  // Both sizes share the 32 px bitmap, so only the quad shrinks: one 16 px wide at 32 is 12.5 px
  // wide at 25, with the same uv.
  EXPECT_FLOAT_EQ(b->x1 - b->x0, (a->x1 - a->x0) * 25 / 32);
  EXPECT_FLOAT_EQ(b->y0, a->y0 * 25 / 32);
  EXPECT_FLOAT_EQ(a->uv.u0, b->uv.u0);
  EXPECT_LT(a->y0, 0);  // ink above the baseline

  // The page holds the glyph's ink inside its rectangle.
  const auto px = atlas.page_pixels(a->page);
  const int n = atlas.page_size();
  int ink = 0;
  // uv is a share of the page side, so multiplying by n gives texels: 0.125 on a 512 page is texel
  // 64.
  for (int y = static_cast<int>(a->uv.v0 * n); y < static_cast<int>(a->uv.v1 * n); ++y)
    for (int x = static_cast<int>(a->uv.u0 * n); x < static_cast<int>(a->uv.u1 * n); ++x) ink += px[y * n + x] > 128;
  EXPECT_GT(ink, 20);
}

TEST_F(text_test, FullPagesAddPagesUpToTheLimitWithoutOverlap) {
  glyph_atlas atlas(64, 3);
  const shaped_text t = shape_text(fonts(), "ابپتثجچحخدذرزژسشصضطظعغفقکگلمنوهی", 20);
  struct placed {
    uint32_t page;
    uv_rect uv;
  };
  std::vector<placed> seen;
  bool refused = false;
  for (const auto& g : t.lines[0].glyphs) {
    auto q = atlas.glyph(fonts(), g.font, g.glyph, 64);
    if (!q) {
      refused = true;
      break;
    }
    if (q->empty()) continue;
    for (const auto& s : seen) {
      // Rectangles can only clash on the same page, and they are apart once one ends at or before
      // the other's start on either axis. Shared edges are allowed.
      const bool apart = s.page != q->page || s.uv.u1 <= q->uv.u0 || q->uv.u1 <= s.uv.u0 ||
                         s.uv.v1 <= q->uv.v0 || q->uv.v1 <= s.uv.v0;
      EXPECT_TRUE(apart);
    }
    EXPECT_GE(q->uv.u0, 0);
    EXPECT_LE(q->uv.u1, 1);
    EXPECT_LE(q->uv.v1, 1);
    seen.push_back({q->page, q->uv});
  }
  EXPECT_TRUE(refused);  // 32 glyphs at 64 px cannot fit in three 64 px pages
  EXPECT_EQ(atlas.page_count(), 3u);
  const uint64_t gen = atlas.generation();
  atlas.clear();
  EXPECT_EQ(atlas.page_count(), 0u);
  // The generation has to change, because quads handed out before clear() point at pages that are
  // gone.
  EXPECT_NE(atlas.generation(), gen);
  EXPECT_TRUE(atlas.glyph(fonts(), t.lines[0].glyphs[0].font, t.lines[0].glyphs[0].glyph, 64));
}

TEST_F(text_test, SpaceHasAnEmptyQuadAndNoPage) {
  glyph_atlas atlas(64, 1);
  // The space is the middle one of three glyphs, so index 1 finds it whichever way the line is
  // ordered.
  const positioned_glyph g = shape_text(fonts(), "ا ب", 20).lines[0].glyphs[1];
  auto q = atlas.glyph(fonts(), g.font, g.glyph, 20);
  ASSERT_TRUE(q);
  EXPECT_TRUE(q->empty());
  EXPECT_EQ(atlas.page_count(), 0u);
}

}  // namespace
}  // namespace engine::test
