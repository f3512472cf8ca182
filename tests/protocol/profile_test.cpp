/*
 * Checks the profile as it travels between game and server: the table of integer members, the form
 * text built from a profile_values and parsed back, and the star map held inside it as JSON. The
 * profile from sample() feeds the round trip, the reordering and the refusals, so changing its
 * values also touches the texts that those tests search for.
 */
#include <gtest/gtest.h>

#include <set>

#include "protocol/profile.hpp"

namespace {

using namespace separ::protocol;

// The one table both sides read: the names the server reads are the names the game writes,
// each once, and every index constant names the member it is called after.
TEST(profile_table, names_are_the_tables_own_and_each_is_found_at_its_place) {
  std::set<std::string_view> seen;
  for (size_t i = 0; i < profile_members.size(); ++i) {
    const auto& m = profile_members[i];
    EXPECT_EQ(profile_int_members[i], m.wire);
    EXPECT_FALSE(m.key.empty()) << m.wire;
    EXPECT_TRUE(seen.insert(m.wire).second) << m.wire << " twice";
    // Looking a name up must give back the position it was read from, so index and table are
    // inverse to each other.
    EXPECT_EQ(profile_int_index(m.wire), std::optional<size_t>(i)) << m.wire;
  }
  // The first names are empty or belong to members kept outside the integer table; "Money" shows
  // that case matters.
  for (const auto other : {"", "lvl_data", "alltoken", "ban", "Money", "sejil_new"})
    EXPECT_EQ(profile_int_index(other), std::nullopt) << other;
  EXPECT_EQ(profile_int_members[member_diamonds], "diamonds");
  EXPECT_EQ(profile_int_members[member_money], "money");
  EXPECT_EQ(profile_int_members[member_lastlvl], "lastlvl");
  EXPECT_EQ(profile_int_members[member_allslot], "allslot");
}

// Multiples of ten, then 3 and -5, make every integer distinct, so two swapped members cannot go
// unnoticed. The token holds characters that need escaping, and the stars name each level from 0
// to lastlvl.
profile_values sample() {
  profile_values p;
  for (size_t i = 0; i < p.ints.size(); ++i) p.ints[i] = static_cast<int32_t>(i * 10);
  p.ints[member_lastlvl] = 3;
  p.ints[member_money] = -5;
  p.stars = {{0, 3}, {1, 2}, {2, 0}, {3, 1}};
  p.alltoken = "tok en&=%";
  p.ban = 0;
  return p;
}

TEST(profile_string, builds_the_games_text_and_parses_it_back) {
  profile_values fresh;
  const auto text = build_profile_string(fresh);
  // The 20 characters include the "&" before the first member and the one that opens the third.
  EXPECT_EQ(text.substr(0, 20), "&diamonds=0&money=0&");
  EXPECT_NE(text.find("&lvl_data=%7B%220%22%3A0%7D&alltoken=&ban=0"), std::string::npos) << text;

  const auto p = sample();
  const auto back = parse_profile_string(build_profile_string(p), {});
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, p);
}

TEST(profile_string, reads_members_by_name_in_any_order) {
  const auto p = sample();
  auto q = parse_query(build_profile_string(p));
  ASSERT_TRUE(q);
  form_params reversed;
  // Adding the fields back to front shows that position plays no part; the extra "stuff" field
  // must be ignored.
  for (auto it = q->items().rbegin(); it != q->items().rend(); ++it) reversed.add(it->first, it->second);
  reversed.add("stuff", "uptpl");
  const auto back = parse_profile(reversed, {});
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, p);
}

TEST(profile_string, refuses_half_a_profile) {
  const auto good = build_profile_string(sample());
  auto without = [&](std::string_view member) {
    // The "&" and "=" around the name keep it from matching inside a longer one. The cut runs to
    // the next "&", searched from at + 1 to pass its own, or to the end for the last member.
    const std::string key = "&" + std::string(member) + "=";
    auto s = good;
    const auto at = s.find(key);
    const auto end = s.find('&', at + 1);
    s.erase(at, end == std::string::npos ? std::string::npos : end - at);
    return s;
  };
  for (const auto m : profile_int_members) EXPECT_FALSE(parse_profile_string(without(m), {})) << m;
  for (const auto m : {"lvl_data", "alltoken", "ban"}) EXPECT_FALSE(parse_profile_string(without(m), {})) << m;

  // Each row swaps a piece of the good text for a broken one: trailing letters, a number beyond 32
  // bits, a plus sign, an empty value, and JSON with something in front. The "from" text must
  // occur in sample()'s output.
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

TEST(star_map, table) {
  // With max_level 100, level 101 is refused below; the star counts 4 and -1 are refused as well.
  const profile_limits lim{.max_level = 100, .max_token_bytes = 10};
  EXPECT_EQ(parse_star_map("", lim), (std::map<int32_t, int32_t>{}));
  EXPECT_EQ(parse_star_map("{\"0\":3,\"2\":1}", lim), (std::map<int32_t, int32_t>{{0, 3}, {2, 1}}));
  for (const char* bad : {"{", "[]", "3", "{\"0\":4}", "{\"0\":-1}", "{\"0\":1.5}", "{\"x\":1}",
                          "{\"-1\":1}", "{\"101\":1}", "{\"0\":\"3\"}"})
    EXPECT_FALSE(parse_star_map(bad, lim)) << bad;
  // Levels missing between 0 and the given last one are written with 0, here levels 1 and 3.
  EXPECT_EQ(dense_star_map({{0, 3}, {2, 1}}, 3), "{\"0\":3,\"1\":0,\"2\":1,\"3\":0}");
  EXPECT_EQ(dense_star_map({}, 0), "{\"0\":0}");
}

}  // namespace
