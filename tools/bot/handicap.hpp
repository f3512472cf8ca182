#pragma once
// A person's hand at the controls, for the bot: it presses a while after it has seen what to
// do, its finger lands a little beside the point it meant, and a drag takes as long as a finger
// needs to cover it on the screen. The misses are drawn from a seed of their own, so a seed
// still replays exactly and the battle's own random draws are left as they are.
#include <glm/vec3.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace bot {

struct handicap {
  std::string name = "none";
  double reaction = 0;    // seconds from the decision to the press
  float aim_error = 0;    // world units: the finger lands within this distance of the point meant
  float hand_speed = 0;   // screen heights a drag covers per second; 0 is the quick scripted drag
  bool active() const { return reaction > 0 || aim_error > 0 || hand_speed > 0; }
};

// "none" (the bot as quick and exact as it can be) or "player" (a new player's hand); nothing
// for another name.
std::optional<handicap> handicap_named(const std::string& name);
// The names handicap_named knows, for the usage line.
const char* handicap_names();

// One try's hand: the same rules and seed give the same misses in the same order.
class hand {
public:
  hand(handicap rules, uint64_t seed);
  const handicap& rules() const { return rules_; }
  // Where the finger lands beside the point meant, on the ground: evenly over the disc of the
  // aim error's radius.
  glm::vec3 miss();
  // How long a drag over `span` screen heights takes.
  double drag_seconds(float span) const;

private:
  double uniform();  // [0, 1)
  handicap rules_;
  uint64_t state_;
};

}  // namespace bot
