// A person's hand for the bot: its misses, its drag time, and the brain leading its shots by
// the time the hand takes.
#include "tools/bot/handicap.hpp"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cmath>
#include <optional>
#include <vector>

#include "tools/bot/bot_brain.hpp"

namespace bot {
namespace {

std::vector<glm::vec3> misses(uint64_t seed, int n) {
  hand h(*handicap_named("player"), seed);
  std::vector<glm::vec3> out;
  for (int i = 0; i < n; ++i) out.push_back(h.miss());
  return out;
}

TEST(bot_handicap, misses_stay_on_the_ground_within_the_aim_error_and_replay_by_seed) {
  const float radius = handicap_named("player")->aim_error;
  const auto a = misses(42, 2000);
  EXPECT_EQ(a, misses(42, 2000)) << "the same seed, the same misses";
  EXPECT_NE(a, misses(43, 2000));
  int outer = 0, inner = 0;
  glm::vec3 sum(0.f);
  for (const auto& m : a) {
    EXPECT_EQ(m.y, 0.f);
    const float r = glm::length(m);
    EXPECT_LE(r, radius + 1e-4f);
    outer += r > radius / std::sqrt(2.f) ? 1 : 0;
    inner += r <= radius / std::sqrt(2.f) ? 1 : 0;
    sum += m;
  }
  // Evenly over the disc: the outer ring of half the area takes about half the misses, and
  // they lean no way on average.
  EXPECT_NEAR(double(outer) / double(a.size()), 0.5, 0.05) << inner;
  EXPECT_LT(glm::length(sum / float(a.size())), 0.1f * radius);
}

TEST(bot_handicap, a_drag_takes_time_in_proportion_to_its_length) {
  const hand h(*handicap_named("player"), 1);
  EXPECT_GT(h.drag_seconds(0.5f), 0.0);
  EXPECT_DOUBLE_EQ(h.drag_seconds(1.f), 2 * h.drag_seconds(0.5f));
  EXPECT_DOUBLE_EQ(hand(handicap{}, 1).drag_seconds(1.f), 0.0) << "no hand: the quick scripted drag";
}

// A light rocket and a truck walking 5 a second toward the border.
knowledge one_kind() {
  knowledge k;
  k.missile_spawn = {0, 3, -60};
  k.border_z = -28;
  missile_kind m;
  m.id = "light", m.damage = 35, m.radius = 4, m.fuel = 1, m.speed = 40;
  k.missiles.push_back(m);
  enemy_info e;
  e.key = "truck", e.displayname = "truck", e.maxhealth = 100, e.speed = 5;
  k.enemies.push_back(e);
  return k;
}

TEST(bot_handicap, the_brain_leads_a_shot_by_the_time_its_hand_takes) {
  const knowledge k = one_kind();
  for (const std::optional<float> hand_seconds : {std::optional<float>(), std::optional<float>(1.5f)}) {
    brain b(k, mode::normal);
    if (hand_seconds) b.set_delay([s = *hand_seconds](const std::string&, glm::vec3) { return s; });
    view v;
    v.now = phase::match;
    v.fuel = 1.f;
    v.launchers.push_back({"light", 40});
    for (int i = 0; i <= 10; ++i) {
      v.units = {{1, "truck", {0.f, 0.f, 30.f - 0.5f * float(i)}, 1.f}};
      b.observe(v, 0.1 * i);
    }
    const auto s = b.decide(v, 1.0);
    ASSERT_TRUE(s);
    // Where the truck is once the hand has let go and the rocket has flown there.
    const float delay = hand_seconds.value_or(11.f / 60.f);
    const float arrival = delay + glm::distance(k.missile_spawn, s->point) / k.missiles[0].speed;
    EXPECT_NEAR(s->point.z, v.units[0].position.z - 5.f * arrival, 0.3f) << delay;
    EXPECT_NEAR(s->point.x, 0.f, 0.01f);
  }
}

}  // namespace
}  // namespace bot
