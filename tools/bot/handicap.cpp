#include "tools/bot/handicap.hpp"

#include <cmath>
#include <numbers>

namespace bot {

std::optional<handicap> handicap_named(const std::string& name) {
  if (name == "none") return handicap{};
  // A new player: the usual visual reaction time of someone who must also pick what to do, a
  // fingertip's width on a phone at the field's middle distance, and a careful drag from the
  // launcher bar to the field's middle in about half a second.
  if (name == "player") return handicap{"player", 0.6, 1.5f, 1.5f};
  return std::nullopt;
}

const char* handicap_names() { return "none, player"; }

hand::hand(handicap rules, uint64_t seed) : rules_(std::move(rules)), state_(seed) {}

// splitmix64: the same numbers on every platform and standard library.
double hand::uniform() {
  uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  z ^= z >> 31;
  return double(z >> 11) * 0x1.0p-53;
}

glm::vec3 hand::miss() {
  // The square root spreads the draws evenly over the disc rather than bunching them at its
  // centre.
  const double r = double(rules_.aim_error) * std::sqrt(uniform());
  const double a = 2.0 * std::numbers::pi * uniform();
  return {float(r * std::cos(a)), 0.f, float(r * std::sin(a))};
}

double hand::drag_seconds(float span) const {
  return rules_.hand_speed > 0 ? double(span) / double(rules_.hand_speed) : 0.0;
}

}  // namespace bot
