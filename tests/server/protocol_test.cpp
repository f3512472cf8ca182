/*
 * Checks the text formats that carry requests and player profiles: percent-encoding, query
 * strings, the profile string and the JSON star map inside it. Tables of good and bad input pin
 * down what the parsers refuse, and round trips show that what the builders write is read back
 * unchanged. The profile tests share one sample whose values differ, then reorder, cut or corrupt
 * its text.
 */
#include <gtest/gtest.h>

#include "server/protocol/form.hpp"
#include "server/protocol/profile.hpp"

namespace {

using namespace separ::protocol;

TEST(FormDecode, Table) {
  struct row {
    const char* in;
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

TEST(FormEncode, RoundTripsAndKeepsTheMarks) {
  // Space becomes "+" while "-_.*()~" stay as they are; "@" does not, hence %40.
  EXPECT_EQ(form_encode("a b-_.*()~@"), "a+b-_.*()~%40");
  for (const std::string s : {"", "علی رضا", "{\"0\":3,\"1\":2}", "100% & more=yes"})
    EXPECT_EQ(form_decode(form_encode(s)), s);
}

TEST(ParseQuery, NamesInAnyOrderAndRepeatedKeys) {
  // The leading "?", empty pairs and a name without "=" are all tolerated; the bare flag counts as
  // found with an empty value.
  const auto q = parse_query("?&sckey=K&stuff=crtuser&&username=a%40b&sckey=K&flag");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->get("stuff").value, "crtuser");
  EXPECT_EQ(q->get("username").value, "a@b");
  EXPECT_EQ(q->get("sckey").state, form_params::lookup::found);
  EXPECT_EQ(q->all("sckey").size(), 2u);
  EXPECT_EQ(q->get("flag").state, form_params::lookup::found);
  EXPECT_EQ(q->get("flag").value, "");
  EXPECT_EQ(q->get("none").state, form_params::lookup::absent);

  // Two different values do not fail the parse; the clash shows only when that name is looked up.
  // Equal repeats, like sckey above, count as found.
  const auto conflict = parse_query("username=a&username=b");
  ASSERT_TRUE(conflict);
  EXPECT_EQ(conflict->get("username").state, form_params::lookup::conflict);

  EXPECT_FALSE(parse_query("stuff=chkuser&username=%zz"));
  EXPECT_FALSE(parse_query("na%2=1"));
}

profile_values sample() {
  profile_values p;
  // Values follow the index, so two members swapped in transit would break the comparison.
  for (size_t i = 0; i < p.ints.size(); ++i) p.ints[i] = static_cast<int32_t>(i * 10);
  p.ints[member_lastlvl] = 3;
  p.ints[member_money] = -5;
  p.stars = {{0, 3}, {1, 2}, {2, 0}, {3, 1}};
  // Holds the format's own delimiters, which survive only if escaped.
  p.alltoken = "tok en&=%";
  p.ban = 0;
  return p;
}

TEST(ProfileString, BuildsTheGamesTextAndParsesItBack) {
  profile_values fresh;
  const auto text = build_profile_string(fresh);
  EXPECT_EQ(text.substr(0, 20), "&diamonds=0&money=0&");
  EXPECT_NE(text.find("&lvl_data=%7B%220%22%3A0%7D&alltoken=&ban=0"), std::string::npos) << text;

  const auto p = sample();
  const auto back = parse_profile_string(build_profile_string(p), {});
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, p);
}

TEST(ProfileString, ReadsMembersByNameInAnyOrder) {
  const auto p = sample();
  auto q = parse_query(build_profile_string(p));
  ASSERT_TRUE(q);
  form_params reversed;
  for (auto it = q->items().rbegin(); it != q->items().rend(); ++it) reversed.add(it->first, it->second);
  // A parameter that is no profile member must not disturb the parse.
  reversed.add("stuff", "uptpl");
  const auto back = parse_profile(reversed, {});
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, p);
}

TEST(ProfileString, RefusesHalfAProfile) {
  const auto good = build_profile_string(sample());
  auto without = [&](std::string_view member) {
    // The leading "&" keeps the search from matching the tail of a longer name. The last member
    // has no following "&", so the cut then runs to the end.
    const std::string key = "&" + std::string(member) + "=";
    auto s = good;
    const auto at = s.find(key);
    const auto end = s.find('&', at + 1);
    s.erase(at, end == std::string::npos ? std::string::npos : end - at);
    return s;
  };
  for (const auto m : profile_int_members) EXPECT_FALSE(parse_profile_string(without(m), {})) << m;
  for (const auto m : {"lvl_data", "alltoken", "ban"}) EXPECT_FALSE(parse_profile_string(without(m), {})) << m;

  const struct {
    const char* from;
    const char* to;
  } bad[] = {
      {"&money=-5", "&money=12x"},
      {"&money=-5", "&money=99999999999"},
      {"&money=-5", "&money=+5"},
      {"&money=-5", "&money="},
      {"&lvl_data=%7B", "&lvl_data=%5B%5D%26x%3D%7B"},  // not one JSON object
  };
  for (const auto& b : bad) {
    auto s = good;
    s.replace(s.find(b.from), std::string_view(b.from).size(), b.to);
    EXPECT_FALSE(parse_profile_string(s, {})) << b.to;
  }
}

TEST(StarMap, Table) {
  const profile_limits lim{.max_level = 100, .max_token_bytes = 10};
  EXPECT_EQ(parse_star_map("", lim), (std::map<int32_t, int32_t>{}));
  EXPECT_EQ(parse_star_map("{\"0\":3,\"2\":1}", lim), (std::map<int32_t, int32_t>{{0, 3}, {2, 1}}));
  // Stars run from 0 to 3 as whole numbers, and levels from 0 to max_level, so key 101 fails
  // against the limit of 100.
  for (const char* bad : {"{", "[]", "3", "{\"0\":4}", "{\"0\":-1}", "{\"0\":1.5}", "{\"x\":1}",
                          "{\"-1\":1}", "{\"101\":1}", "{\"0\":\"3\"}"})
    EXPECT_FALSE(parse_star_map(bad, lim)) << bad;
  // Levels 1 and 3 have no entry and are written as 0, up to the given highest level.
  EXPECT_EQ(dense_star_map({{0, 3}, {2, 1}}, 3), "{\"0\":3,\"1\":0,\"2\":1,\"3\":0}");
  EXPECT_EQ(dense_star_map({}, 0), "{\"0\":0}");
}

}  // namespace
