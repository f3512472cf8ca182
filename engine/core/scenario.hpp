#pragma once
// Scenarios: a list of steps played in order, used to show a feature and by end-to-end tests.
//
//   {"name": "win-level-0", "steps": [{"step": "wait", "seconds": 1.5}, {"step": "tap", "target": "btn_play"}]}
//
// The core knows "wait" (game seconds), "wait_real" (unscaled seconds), "wait_frames", "log" and
// "quit"; other modules register their kinds (taps, drags, typing) with add_step().
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/core/world.hpp"

namespace engine {

using step_handler = std::function<task(world&, nlohmann::json)>;

class scenario_steps : public system {
public:
  scenario_steps();
  void add_step(const std::string& kind, step_handler h) { handlers_[kind] = std::move(h); }
  const step_handler* find(const std::string& kind) const {
    auto it = handlers_.find(kind);
    return it == handlers_.end() ? nullptr : &it->second;
  }

private:
  std::map<std::string, step_handler> handlers_;
};

// Reads a scenario file; an error text instead when it cannot be read, has no step list or a
// member that cannot be used.
//
// A scenario written for one level names it ("battle": N): the run then starts in the battle
// scene on that level, as `--battle N` would, unless the command line picks a level itself.
struct scenario_file {
  std::string name;
  int battle = -1;  // the level it starts, -1 when it starts wherever the run does
  nlohmann::json steps = nlohmann::json::array();
};
std::optional<scenario_file> load_scenario(const std::string& path, std::string& error);

// Plays its steps once, starting when it starts. Kept across scenes so that one scenario can
// drive a whole run from start-up to battle.
class scenario_player : public component {
public:
  scenario_file scenario;
  bool quit_at_end = false;
  bool finished() const { return finished_; }

  void on_start() override;

private:
  task play();
  bool finished_ = false;
};

// Creates the player object (kept across scenes) for `path`. Returns false, with a logged error,
// when the file is unusable.
bool start_scenario(world& w, const std::string& path, bool quit_at_end);
// The same for a scenario already read.
void start_scenario(world& w, scenario_file file, bool quit_at_end);

}  // namespace engine
