#include <gtest/gtest.h>

#include "engine/net/reply_text.hpp"

namespace {

TEST(valid_utf8, accepts_text_and_refuses_broken_sequences) {
  EXPECT_TRUE(engine::valid_utf8(""));
  EXPECT_TRUE(engine::valid_utf8("found"));
  EXPECT_TRUE(engine::valid_utf8("سپر 🚀"));
  EXPECT_TRUE(engine::valid_utf8("\xf4\x8f\xbf\xbf"));  // U+10FFFF
  const char* bad[] = {
      "\xff",              // never a lead byte
      "\x80",              // continuation without a lead
      "\xd8",              // cut short
      "\xe2\x82",          // cut short
      "\xc0\xaf",          // overlong "/"
      "\xe0\x80\xaf",      // overlong "/"
      "\xed\xa0\x80",      // surrogate
      "\xf4\x90\x80\x80",  // past U+10FFFF
      "ok\xd8\x41",        // bad continuation
  };
  for (const char* b : bad) EXPECT_FALSE(engine::valid_utf8(b)) << b;
}

}  // namespace
