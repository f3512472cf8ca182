// separ: the game.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/audio_system.hpp"
#include "engine/core/runner.hpp"
#include "engine/core/scenario.hpp"
#include "engine/nav/nav_agent.hpp"
#include "engine/net/web_system.hpp"
#include "engine/physics/collider.hpp"
#include "engine/prefs/profile_system.hpp"
#include "engine/render/render_system.hpp"
#include "engine/ui/ui_steps.hpp"
#include "engine/ui/ui_system.hpp"
#include "engine/ui/ui_window_link.hpp"
#include "game/app/options.hpp"
#include "game/app/at_time.hpp"
#include "game/battle/battle_run.hpp"
#include "game/battle/launch_steps.hpp"
#include "game/scenes/demo_scene.hpp"
#include "game/scenes/scenes.hpp"

namespace {

// The engine systems, in the order they take part in a frame.
bool add_systems(engine::world& w, const game::options& o, const std::filesystem::path& profile) {
  try {
    w.add_system<engine::profile_system>(w, profile);
  } catch (const std::exception& e) {
    // A profile that cannot be opened is never overwritten: the player's progress may be in it.
    std::fprintf(stderr, "separ: %s\n", e.what());
    return false;
  }
  engine::render_options ro;
  // A screenshot needs a drawn frame; a headless run draws it offscreen with no display.
  ro.headless = o.headless && o.screenshot.empty();
  ro.hidden = o.headless;
  auto& render = w.add_system<engine::render_system>(w, ro);
  if (!render.ok()) {
    std::fprintf(stderr, "separ: no window: %s\n", render.error().c_str());
    return false;
  }
  w.add_system<engine::physics_system>(w);
  w.add_system<engine::nav_system>(w);
  w.add_system<engine::audio_system>(w, o.headless);
  w.add_system<engine::web_system>(w);
  auto& ui = w.add_system<engine::ui_system>(w, render.screen_size());
  w.add_system<engine::ui_window_link>(w, render, ui);
  w.add_system<engine::scenario_steps>();
  engine::register_ui_steps(w, ui);
  game::register_launch_steps(w);
  if (!o.screenshot.empty() || o.dump_ui)
    w.add_system<game::at_time>(w, o.at, o.screenshot, o.dump_ui, o.seconds <= 0);
  return true;
}

}  // namespace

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
  if (!add_systems(w, *opts, profile_path)) return 1;

  game::register_scenes(w, opts->headless && opts->script.empty());
  int first_scene = engine::scene_manager::start_up;
  if (opts->demo) first_scene = game::demo_scene_index;
  if (opts->battle >= 0) {
    if (!game::prepare_battle_run(w, opts->battle)) return 1;
    first_scene = engine::scene_manager::battle;
  }
  w.scenes().load(first_scene);
  if (!opts->script.empty() && !engine::start_scenario(w, opts->script, opts->seconds <= 0)) return 1;

  engine::run_options run;
  run.headless = opts->headless;
  run.seconds = opts->benchmark > 0 ? opts->benchmark : opts->seconds;
  run.paced = opts->benchmark <= 0;
  auto started = std::chrono::steady_clock::now();
  uint64_t frames = engine::run_frames(w, run);
  w.application_quit();
  if (opts->benchmark > 0) {
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    auto* r = w.find_system<engine::render_system>();
    glm::ivec2 size = r ? r->screen_size() : glm::ivec2(0);
    std::printf("%llu frames in %.2f s: %.1f frames per second at %dx%d\n", (unsigned long long)frames, wall,
                double(frames) / wall, size.x, size.y);
    w.events().emit("benchmark", {{"frames", frames}, {"seconds", wall}, {"fps", double(frames) / wall}});
  }
  w.find_system<engine::profile_system>()->flush();
  w.events().emit("quit", {});
  return 0;
}
