/*
 * Checks the two text helpers applied to replies: one decides whether raw bytes are valid UTF-8,
 * the other cuts the varying figures out of libcurl's failure reasons so that equal failures read
 * alike. Both tests run a table through a loop that prints the failing input.
 */
#include <gtest/gtest.h>

#include <utility>

#include "engine/net/reply_text.hpp"

namespace {

TEST(valid_utf8, accepts_text_and_refuses_broken_sequences) {
  EXPECT_TRUE(engine::valid_utf8(""));
  EXPECT_TRUE(engine::valid_utf8("found"));
  EXPECT_TRUE(engine::valid_utf8("سپر 🚀"));
  EXPECT_TRUE(engine::valid_utf8("\xf4\x8f\xbf\xbf"));  // U+10FFFF
  // Plain C strings suffice because no row holds a zero byte, and each breaks a different rule or
  // breaks it at a different length.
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

TEST(without_timing, drops_the_times_and_byte_counts_of_libcurls_reasons) {
  // Left is the raw reason, right what must remain. In the connect row only " after 0 ms" goes and
  // the text behind the colon stays; reasons without a time come back unchanged.
  const std::pair<const char*, const char*> rows[] = {
      {"Failed to connect to 127.0.0.1 port 8480 after 0 ms: Couldn't connect to server",
       "Failed to connect to 127.0.0.1 port 8480: Couldn't connect to server"},
      {"Operation timed out after 1400 milliseconds with 0 bytes received", "Operation timed out"},
      {"Operation timed out after 1401 milliseconds with 12 out of 300 bytes received", "Operation timed out"},
      {"Connection timed out after 5001 milliseconds", "Connection timed out"},
      {"Resolving timed out after 5000 milliseconds", "Resolving timed out"},
      {"Could not resolve host: nonexistent.invalid", "Could not resolve host: nonexistent.invalid"},
      {"SSL certificate problem: self-signed certificate", "SSL certificate problem: self-signed certificate"},
  };
  for (const auto& [reason, kept] : rows) EXPECT_EQ(engine::without_timing(reason), kept) << reason;
}

}  // namespace
