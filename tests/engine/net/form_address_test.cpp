/*
 * Checks how form fields become a request body, which byte strings count as UTF-8, and how hosts
 * and URLs are classified and masked. form_body builds on the same escaping that form_encode shows
 * for single values, so the encoding table comes first and the joining test covers only order,
 * separators and repeats. The inputs are literals, with no network or shared state.
 */
#include <gtest/gtest.h>

#include "engine/net/address.hpp"
#include "engine/net/form.hpp"

namespace {

TEST(form_encode, keeps_unreserved_marks_and_escapes_everything_else) {
  struct row {
    const char* in;
    const char* out;
  };
  // A space becomes "+", so a real plus has to become %2B or the two would read alike. Escaping
  // works byte by byte: the three Persian letters take two UTF-8 bytes each and give six escapes.
  const row rows[] = {
      {"", ""},
      {"abcXYZ019", "abcXYZ019"},
      {"-_.*()~", "-_.*()~"},
      {"a b", "a+b"},
      {"player@example.com", "player%40example.com"},
      {"a+b&c=d%e", "a%2Bb%26c%3Dd%25e"},
      {"{\"0\":0}", "%7B%220%22%3A0%7D"},
      {"!'/?#[]", "%21%27%2F%3F%23%5B%5D"},
      {"\n\t", "%0A%09"},
      {"سپر", "%D8%B3%D9%BE%D8%B1"},
  };
  for (const auto& r : rows) EXPECT_EQ(engine::form_encode(r.in), r.out) << r.in;
  // Bytes are taken as they are, even where they are not text.
  EXPECT_EQ(engine::form_encode(std::string("\0\xff", 2)), "%00%FF");
}

TEST(form_encode, body_joins_encoded_pairs_in_order_and_keeps_repeats) {
  // "type" appears twice, so a container that kept one value per key would lose a field. The "="
  // inside the last value is escaped, leaving a bare "=" only between name and value.
  const engine::form_fields f = {{"logString", "a b&c"}, {"type", "Error"}, {"type", "x=y"}};
  EXPECT_EQ(engine::form_body(f), "logString=a+b%26c&type=Error&type=x%3Dy");
  EXPECT_EQ(engine::form_body({}), "");
}

TEST(valid_utf8, accepts_text_and_refuses_broken_sequences) {
  EXPECT_TRUE(engine::valid_utf8(""));
  EXPECT_TRUE(engine::valid_utf8("found"));
  EXPECT_TRUE(engine::valid_utf8("سپر 🚀"));
  EXPECT_TRUE(engine::valid_utf8("\xf4\x8f\xbf\xbf"));  // U+10FFFF
  // Each entry breaks one rule of UTF-8. The limit is tested from both sides: f4 8f bf bf above is
  // the last code point, and f4 90 80 80 here is the next one up.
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

TEST(address, loopback_hosts_are_only_the_plain_spellings) {
  for (const char* h : {"localhost", "LocalHost", "127.0.0.1", "127.1.2.3", "127.255.255.255", "[::1]", "::1"})
    EXPECT_TRUE(engine::is_loopback_host(h)) << h;
  for (const char* h : {"", "128.0.0.1", "10.0.0.1", "127.0.0.1.example.com", "127.0.0", "127.0.0.1.",
                        "127.0.0.01", "0177.0.0.1", "127.0.0.256", "2130706433", "localhost.example.com",
                        "[::2]", "example.com", "0.0.0.0"})
    EXPECT_FALSE(engine::is_loopback_host(h)) << h;
}

TEST(address, redaction_hides_secret_values_and_credentials) {
  const std::vector<std::string> secret = {"sckey", "code", "api_key"};
  struct row {
    const char* in;
    const char* out;
  };
  // A secret's value is replaced while its name, its place and the other parameters stay as they
  // were, %40 included. A bare "sckey" without "=" has no value to mask.
  const row rows[] = {
      {"https://h/korvan.php?stuff=chkuser&username=a%40b&sckey=K1", "https://h/korvan.php?stuff=chkuser&username=a%40b&sckey=***"},
      {"https://h/a?SCKEY=K&sckey=K&x=1", "https://h/a?SCKEY=***&sckey=***&x=1"},
      {"https://h/mailer.php?code=1234&email=e", "https://h/mailer.php?code=***&email=e"},
      {"https://h/m.php?api_key=abc#frag", "https://h/m.php?api_key=***"},
      {"https://user:pw@h:8443/p?a=1", "https://h:8443/p?a=1"},
      {"https://h/p", "https://h/p"},
      {"https://h/p?sckey", "https://h/p?sckey"},
      {"https://h/p?sckeyx=1&xsckey=2", "https://h/p?sckeyx=1&xsckey=2"},
  };
  for (const auto& r : rows) EXPECT_EQ(engine::redact_url(r.in, secret), r.out) << r.in;
}

}  // namespace
