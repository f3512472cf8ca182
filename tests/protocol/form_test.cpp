/*
 * Pins down the form coding in both directions: single values through form_decode and form_encode,
 * then whole bodies and queries through form_body, append_form_field and parse_query. The later
 * tests feed the output of one side into the other, so a change to the encoder or the decoder
 * alone shows up there.
 */
#include <gtest/gtest.h>

#include "protocol/form.hpp"

namespace {

using namespace separ::protocol;

TEST(form_decode, table) {
  struct row {
    const char* in;
    // No value means the input was refused, which differs from the empty string that an empty
    // input decodes to.
    std::optional<std::string> out;
  };
  const row rows[] = {
      {"", std::string("")},
      {"abc", std::string("abc")},
      {"a+b", std::string("a b")},
      {"a%20b", std::string("a b")},
      {"%2b", std::string("+")},
      {"%2B", std::string("+")},
      {"ali%40x.com", std::string("ali@x.com")},
      {"%d8%b9%D9%84%DB%8C", std::string("علی")},
      {"%7B%220%22%3A3%7D", std::string("{\"0\":3}")},
      {"100%", std::nullopt},      // cut short
      {"%4", std::nullopt},        // cut short
      {"%zz", std::nullopt},       // not hexadecimal
      {"%g0", std::nullopt},
      {"%FF", std::nullopt},       // not UTF-8
      {"%C0%AF", std::nullopt},    // overlong "/"
      {"%ED%A0%80", std::nullopt}, // a surrogate
      {"%D8", std::nullopt},       // a cut sequence
      {"a%00b", std::nullopt},     // a NUL
  };
  for (const auto& r : rows) EXPECT_EQ(form_decode(r.in), r.out) << r.in;
}

TEST(form_encode, keeps_unreserved_marks_and_escapes_everything_else) {
  struct row {
    const char* in;
    const char* out;
  };
  // The marks - _ . * ( ) ~ stay as they are, a space becomes "+", and other bytes become "%" with
  // two upper-case digits: a newline is %0A, and each Persian letter here gives two escapes, one
  // per UTF-8 byte.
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
      {"a b-_.*()~@", "a+b-_.*()~%40"},
  };
  for (const auto& r : rows) EXPECT_EQ(form_encode(r.in), r.out) << r.in;
  // Bytes are taken as they are, even where they are not text.
  EXPECT_EQ(form_encode(std::string("\0\xff", 2)), "%00%FF");
}

TEST(form_encode, round_trips_through_the_decoder) {
  for (const std::string s : {"", "علی رضا", "{\"0\":3,\"1\":2}", "100% & more=yes"})
    EXPECT_EQ(form_decode(form_encode(s)), s);
}

TEST(form_encode, body_joins_encoded_pairs_in_order_and_keeps_repeats) {
  const form_fields f = {{"logString", "a b&c"}, {"type", "Error"}, {"type", "x=y"}};
  EXPECT_EQ(form_body(f), "logString=a+b%26c&type=Error&type=x%3Dy");
  EXPECT_EQ(form_body({}), "");

  // A query grown field by field is the same text as the body of those fields.
  std::string grown;
  for (const auto& [name, value] : f) append_form_field(grown, name, value);
  EXPECT_EQ(grown, form_body(f));
  // The separator goes only between fields: text already there is joined with one "&".
  std::string after = "stuff=x";
  append_form_field(after, "a b", "c");
  EXPECT_EQ(after, "stuff=x&a+b=c");
}

TEST(parse_query, names_in_any_order_and_repeated_keys) {
  // The leading "?" and the empty fields between "&" signs are skipped. A key repeated with an
  // equal value is still found, with both copies in all(), and "flag" without "=" counts as
  // present with an empty value.
  const auto q = parse_query("?&sckey=K&stuff=crtuser&&username=a%40b&sckey=K&flag");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->get("stuff").value, "crtuser");
  EXPECT_EQ(q->get("username").value, "a@b");
  EXPECT_EQ(q->get("sckey").state, form_params::lookup::found);
  EXPECT_EQ(q->all("sckey").size(), 2u);
  EXPECT_EQ(q->get("flag").state, form_params::lookup::found);
  EXPECT_EQ(q->get("flag").value, "");
  EXPECT_EQ(q->get("none").state, form_params::lookup::absent);

  // Two different values under one name are reported as a conflict; neither the first nor the last
  // wins.
  const auto conflict = parse_query("username=a&username=b");
  ASSERT_TRUE(conflict);
  EXPECT_EQ(conflict->get("username").state, form_params::lookup::conflict);

  // One bad escape, in a value or in a name, refuses the whole query and not just that field.
  EXPECT_FALSE(parse_query("stuff=chkuser&username=%zz"));
  EXPECT_FALSE(parse_query("na%2=1"));
}

TEST(parse_query, reads_back_a_body_of_any_fields) {
  // Compares the ordered list of fields, so an equal pair given twice and its empty values must
  // both survive the trip.
  const form_fields f = {{"logString", "خطا: a+b & c=d 100%"}, {"a b", "x"}, {"type", ""}, {"type", ""}};
  const auto q = parse_query(form_body(f));
  ASSERT_TRUE(q);
  EXPECT_EQ(q->items(), f);
}

}  // namespace
