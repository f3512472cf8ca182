// separ: the game.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/runner.hpp"
#include "engine/core/scenario.hpp"
#include "engine/prefs/profile_system.hpp"
#include "game/app/options.hpp"
#include "game/scenes/scenes.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto opts = game::parse_options(args, error);
  if (!opts) {
    std::fprintf(stderr, "separ: %s\n%s", error.c_str(), game::usage().c_str());
    return 2;
  }
  if (opts->help) {
    std::fputs(game::usage().c_str(), stdout);
    return 0;
  }

  uint64_t seed = opts->seed_given
                      ? opts->seed
                      : uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  engine::world w(seed);
  if (!opts->events.empty() && !w.events().open(opts->events)) {
    std::fprintf(stderr, "separ: cannot write events to %s\n", opts->events.c_str());
    return 1;
  }
  w.events().emit("run", {{"seed", seed}, {"headless", opts->headless}});

  std::filesystem::path profile_path =
      opts->profile.empty() ? engine::pref_store::default_path() : std::filesystem::path(opts->profile);
  engine::profile_system* profile = nullptr;
  try {
    profile = &w.add_system<engine::profile_system>(w, profile_path);
  } catch (const std::exception& e) {
    // A profile that cannot be opened is never overwritten: the player's progress may be in it.
    std::fprintf(stderr, "separ: %s\n", e.what());
    return 1;
  }

  game::register_scenes(w);
  w.scenes().load(engine::scene_manager::start_up);
  if (!opts->script.empty() && !engine::start_scenario(w, opts->script, opts->seconds <= 0)) return 1;

  engine::run_options run;
  run.headless = opts->headless;
  run.seconds = opts->seconds;
  engine::run_frames(w, run);
  profile->flush();
  w.events().emit("quit", {});
  return 0;
}
