#pragma once
// The bot at the controls: a component kept across scenes that looks at the screen every tenth
// of a second and acts only through scenario steps (taps on cards and buttons, launcher drags),
// the same pointer path a person's finger takes.
#include <optional>
#include <string>

#include "engine/core/world.hpp"
#include "tools/bot/bot_brain.hpp"
#include "tools/bot/handicap.hpp"

namespace bot {

struct play_outcome {
  bool ended = false;  // a verdict came, or the closing level was left
  bool won = false;
  bool left = false;   // the closing level: its stars were written and the bot went to the menu
  int shots = 0;       // releases the bot made
};

class bot_player : public engine::component {
public:
  const knowledge* know = nullptr;
  mode map_mode = mode::normal;  // what the level map says of the level
  handicap rules;                // the hand it plays with
  uint64_t hand_seed = 0;        // where the hand's misses are drawn from
  play_outcome outcome;

  void on_start() override;

private:
  engine::task play();
  // The task is made before it is awaited: temporaries inside a co_await expression are not
  // safe with the compiler we build with.
  engine::task step(nlohmann::json s);
  engine::task tap(std::string target);
  engine::task choose(brain& b, const view& v);
  // A shot by the hand: it presses its reaction time after the decision and drags at its pace;
  // the eyes keep watching the field all the while. No press once the match is over.
  engine::task hand_shot(brain& b, shot s, nlohmann::json j, double decided);

  // Seconds the hand's drag from `launcher` to `at` takes; 0 for the launch steps' quick drag.
  double drag_seconds(const std::string& launcher, glm::vec3 at);

  std::optional<hand> hand_;
};

}  // namespace bot
