/*
 * Checks the bot's decisions without a running game: which missiles it picks for a level, which
 * unit it shoots at, where it aims and when it holds fire. The tests build a brain on a small
 * hand-made knowledge, which they keep alive beside it. Shooting tests first feed it about a
 * second of observations through watch, then call decide with the last view and the advanced
 * clock. A shot counts against later decisions once it is reported through fired.
 */
#include "tools/bot/bot_brain.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace bot {
namespace {

// A small world of kinds: enough to tell the brain's choices apart.
knowledge small_world() {
  // The numbers are chosen to pull apart: light is cheap and weak (35 damage, fuel 1), heavy
  // strong, wide and dear (200 damage, radius 12, fuel 4), and a tank's 220 health outlasts
  // either.
  knowledge k;
  k.missile_spawn = {0, 3, -60};
  k.border_z = -28;
  k.retreat_z = 47;
  auto missile = [&](std::string id, float damage, float radius, int fuel) {
    missile_kind m;
    m.id = std::move(id);
    m.damage = damage, m.radius = radius, m.fuel = fuel, m.speed = 40;
    k.missiles.push_back(m);
    // The pointer is good only until the next push_back, which may move the vector; the callers
    // set their flags at once.
    return &k.missiles.back();
  };
  missile("light", 35, 4, 1);
  missile("heavy", 200, 12, 4)->vertical = true;
  missile("torpedo", 120, 5, 2)->torpedo = true;
  missile("guided", 90, 5, 2)->guided = true;
  auto enemy = [&](std::string key, std::string name, float health, float speed) {
    enemy_info e;
    e.key = std::move(key), e.displayname = std::move(name), e.maxhealth = health, e.speed = speed;
    k.enemies.push_back(e);
    return &k.enemies.back();
  };
  enemy("truck", "کامیون", 100, 5);
  enemy("tank", "تانک", 220, 5);
  enemy("ambulance", "آمبولانس", 80, 5)->ambulance = true;
  auto* boat = enemy("boat", "قایق", 80, 8);
  boat->ship = true;
  auto* sub = enemy("sub", "زیردریایی", 300, 5);
  sub->ship = sub->submarine = true;
  return k;
}

// Builds a match view. Fuel is a fraction of a full tank of 10, so 0.5 pays for 5 units of missile
// fuel.
view field(std::vector<seen_unit> units, float fuel, std::vector<std::string> launchers) {
  view v;
  v.now = phase::match;
  v.fuel = fuel;
  for (auto& l : launchers) v.launchers.push_back({l, 50});
  v.units = std::move(units);
  return v;
}

// Watches the units for a second, walking each toward the border, so that the brain knows
// their pace; returns the view at the end.
view watch(brain& b, std::vector<seen_unit> units, float fuel, std::vector<std::string> launchers, double& now) {
  // Eleven observations 0.1 s apart, each after a step of 0.5, move a unit 5.5 in z: from 10 to
  // 4.5. The clock is the caller's and ends 0.1 s after the last observation; the units are a
  // copy, so positions must be read from the returned view.
  view v;
  for (int i = 0; i <= 10; ++i, now += 0.1) {
    for (auto& u : units) u.position.z -= 0.5f;  // 5 units a second toward the border
    v = field(units, fuel, launchers);
    b.observe(v, now);
  }
  return v;
}

TEST(bot_brain, hints_name_the_modes) {
  const std::pair<int, mode> rows[] = {{0, mode::normal}, {1, mode::commander}, {3, mode::score}, {6, mode::special},
                                       {2, mode::night},  {5, mode::sea},       {7, mode::victory}, {-1, mode::noend}};
  for (auto [hint, m] : rows) EXPECT_EQ(mode_of_hint(hint), m) << hint;
}

TEST(bot_brain, spares_ambulances_always_and_in_the_hunt_every_unmarked_kind) {
  const knowledge k = small_world();
  brain b(k, mode::normal);
  EXPECT_TRUE(b.spare("ambulance"));
  EXPECT_FALSE(b.spare("tank"));
  b.set_mode(mode::special);
  // In special mode the marked kind is the one to hunt: the truck, fair game before, is now
  // spared, and the ambulance stays spared as well.
  b.set_marked("tank");
  EXPECT_TRUE(b.spare("truck"));
  EXPECT_FALSE(b.spare("tank"));
  EXPECT_TRUE(b.spare("ambulance"));
}

TEST(bot_brain, missile_choice_fits_the_level) {
  const knowledge k = small_world();
  const std::vector<seen_card> cards = {
      {"light", false, false, 40}, {"heavy", false, false, 10}, {"torpedo", false, false, 8},
      {"guided", true, false, 10},  // locked
  };
  brain land(k, mode::normal);
  // The level's enemies are given by their displayname, as small_world spells them, not by key.
  auto on_land = land.choose_missiles(cards, {"کامیون", "تانک"});
  EXPECT_EQ(std::count(on_land.begin(), on_land.end(), "torpedo"), 0) << "torpedoes are refused on land";
  EXPECT_EQ(std::count(on_land.begin(), on_land.end(), "guided"), 0) << "a locked card cannot be chosen";
  EXPECT_NE(std::find(on_land.begin(), on_land.end(), "light"), on_land.end()) << "the first card is kept";

  brain sea(k, mode::sea);
  auto at_sea = sea.choose_missiles(cards, {"قایق", "زیردریایی"});
  ASSERT_FALSE(at_sea.empty());
  EXPECT_EQ(at_sea.front(), "torpedo") << "only torpedoes reach a submarine";
}

TEST(bot_brain, leads_the_nearest_unit_and_never_fires_at_what_it_spares) {
  const knowledge k = small_world();
  brain b(k, mode::normal);
  double now = 0;
  // The truck is nearer the border than the tank; the ambulance is nearest of all.
  view v = watch(b,
                 {{1, "tank", {20, 0, 40}, 1}, {2, "truck", {-20, 0, 10}, 1}, {3, "ambulance", {-40, 0, -10}, 1}},
                 1.f, {"light"}, now);
  // After the watch the truck stands at z 4.5, the tank at 34.5 and the ambulance at -15.5, with
  // the border at -28.
  auto s = b.decide(v, now);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->unit, 2);
  // units[1] is the truck at z 4.5, so the aim must lie below 2.5. It walks straight along z, so x
  // stays near -20.
  EXPECT_LT(s->point.z, v.units[1].position.z - 2.f) << "the aim is ahead of a unit walking toward the border";
  EXPECT_NEAR(s->point.x, -20.f, 0.5f);
}

TEST(bot_brain, keeps_blasts_off_units_to_be_spared) {
  const knowledge k = small_world();
  brain b(k, mode::normal);
  double now = 0;
  // An ambulance drives beside the truck: the wide blast would take it too.
  view v = watch(b, {{1, "truck", {0, 0, 20}, 1}, {2, "ambulance", {3, 0, 20}, 1}}, 1.f, {"heavy"}, now);
  // Heavy costs 4, so fuel is no reason to hold back; the ambulance 3 away from the truck, well
  // inside the radius of 12, is.
  v.fuel = 0.5f;  // 5 of 10: enough for the heavy kind
  EXPECT_FALSE(b.decide(v, now)) << "no shot rather than a hit on the ambulance";
}

TEST(bot_brain, fuel_and_kinds) {
  const knowledge k = small_world();
  struct row {
    const char* what;
    std::vector<seen_unit> units;
    float fuel;
    std::vector<std::string> launchers;
    const char* expect;  // launcher, or nullptr for no shot
  };
  // Fuel decides the rows: 0.05 is half a unit, below even light's 1. For the tank, 0.2 is 2
  // units, enough for light but not for heavy, and the brain is to wait; 0.6 is 6 and pays for
  // heavy.
  const row rows[] = {
      {"an empty tank fires nothing", {{1, "truck", {0, 0, 30}, 1}}, 0.05f, {"light"}, nullptr},
      {"a submarine only takes torpedoes", {{1, "sub", {0, 0, 30}, 1}}, 1.f, {"light", "torpedo"}, "torpedo"},
      {"a tough unit far away is worth saving fuel for the heavy kind", {{1, "tank", {0, 0, 50}, 1}}, 0.2f,
       {"light", "heavy"}, nullptr},
      {"a tough unit far away gets the heavy kind once the fuel is there", {{1, "tank", {0, 0, 50}, 1}}, 0.6f,
       {"light", "heavy"}, "heavy"},
  };
  for (const auto& r : rows) {
    // A new brain for each row, so no observations or booked shots leak into the next.
    brain b(k, mode::sea);
    // The mode hangs on the row's text: rows with the word "tough" play on land, the rest at sea.
    // Rewording a row can change what it tests.
    if (std::string(r.what).find("tough") != std::string::npos) b.set_mode(mode::normal);
    double now = 0;
    view v = watch(b, r.units, r.fuel, r.launchers, now);
    auto s = b.decide(v, now);
    if (!r.expect) {
      EXPECT_FALSE(s) << r.what;
    } else {
      ASSERT_TRUE(s) << r.what;
      EXPECT_EQ(s->launcher, r.expect) << r.what;
    }
  }
}

TEST(bot_brain, booked_damage_stops_a_second_shot_at_a_unit_that_will_die) {
  const knowledge k = small_world();
  brain b(k, mode::normal);
  double now = 0;
  // 0.3 is the health left as a fraction: 30 of the truck's 100, less than one light hit of 35.
  view v = watch(b, {{1, "truck", {0, 0, 20}, 0.3f}}, 1.f, {"light"}, now);
  auto s = b.decide(v, now);
  ASSERT_TRUE(s);
  // The view and the clock stay the same for both decisions, so this report alone turns the second
  // one into no shot.
  b.fired(*s, now);
  EXPECT_FALSE(b.decide(v, now)) << "35 on the way to a truck with 30 left";
}

}  // namespace
}  // namespace bot
