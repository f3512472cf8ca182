// separ: the game.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/runner.hpp"
#include "engine/core/scenario.hpp"
#include "engine/prefs/profile_system.hpp"
#include "engine/render/render_system.hpp"
#include "game/app/game_systems.hpp"
#include "game/app/local_server.hpp"
#include "game/app/options.hpp"
#include "game/app/quit_after_match.hpp"
#include "game/battle/field/battlefield_layout.hpp"
#include "game/battle/level/battle_run.hpp"
#include "game/scenes/demo_scene.hpp"
#include "game/scenes/scenes.hpp"
#include "game/scenes/startup_scene.hpp"

namespace {

// A played run on a loopback base address with nothing there starts its own server, and the
// start-up screen waits for it. Headless runs (tests, the bot) choose their own server or none.
void add_local_server(engine::world& w) {
  std::string problem;
  auto o = game::run_local_server_options(game::content_dir() / "settings.json", false, problem);
  if (!o) {
    w.log().warning("local server: " + problem);
    return;
  }
  auto& server = w.add_system<game::local_server_system>(w, std::move(*o)).server();
  w.add_system<game::startup_gate>([&server] {
    const bool starting = server.current() == game::local_server::state::starting;
    return game::startup_wait{server.waiting(), starting ? std::string(game::local_server_wait_line) : std::string()};
  });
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
  game::system_options so;
  so.headless = opts->headless;
  // A headless benchmark draws offscreen: a frame rate of frames nobody drew measures nothing.
  so.draw = !opts->screenshot.empty() || opts->benchmark > 0;
  so.screenshot = opts->screenshot;
  so.dump_ui = opts->dump_ui;
  so.at = opts->at;
  so.quit_after_at = opts->seconds <= 0;
  if (!game::add_game_systems(w, so, profile_path)) return 1;
  if (!opts->headless && !opts->demo) add_local_server(w);

  std::optional<engine::scenario_file> scenario;
  if (!opts->script.empty()) {
    std::string why;
    scenario = engine::load_scenario(opts->script, why);
    if (!scenario) {
      w.log().error(why);
      return 1;
    }
  }
  // A level on the command line wins over the one the scenario was written for.
  const int battle = opts->battle >= 0 ? opts->battle : scenario ? scenario->battle : -1;

  game::register_scenes(w, opts->headless && !scenario);
  int first_scene = engine::scene_manager::start_up;
  if (opts->demo) first_scene = game::demo_scene_index;
  if (battle >= 0) {
    if (!game::prepare_battle_run(w, battle)) return 1;
    first_scene = engine::scene_manager::battle;
  }
  w.scenes().load(first_scene);
  if (scenario) engine::start_scenario(w, std::move(*scenario), opts->seconds <= 0);
  // Without a length or a scenario, nothing else would end a headless battle.
  if (opts->headless && opts->seconds <= 0 && opts->benchmark <= 0 && !scenario)
    w.add_system<game::quit_after_match>(w);

  engine::run_options run;
  run.headless = opts->headless;
  run.seconds = opts->benchmark > 0 ? opts->benchmark : opts->seconds;
  run.paced = opts->benchmark <= 0;
  if (opts->benchmark > 0) w.measure_costs(true);
  auto started = std::chrono::steady_clock::now();
  uint64_t frames = engine::run_frames(w, run);
  w.application_quit();
  if (opts->benchmark > 0) {
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    auto* r = w.find_system<engine::render_system>();
    glm::ivec2 size = r ? r->screen_size() : glm::ivec2(0);
    const char* drawn = !r || !r->gl() ? "nowhere" : opts->headless ? "offscreen" : "window";
    std::printf("%llu frames in %.2f s: %.1f frames per second at %dx%d, drawn %s\n", (unsigned long long)frames,
                wall, double(frames) / wall, size.x, size.y, drawn);
    if (const auto* c = w.costs()) std::fputs(c->describe().c_str(), stdout);
    w.events().emit("benchmark",
                    {{"frames", frames}, {"seconds", wall}, {"fps", double(frames) / wall}, {"drawn", drawn}});
  }
  // No frame runs after this, so nothing more reaches the server; the profile is ours alone.
  if (auto* server = w.find_system<game::local_server_system>()) server->stop();
  w.find_system<engine::profile_system>()->flush();
  if (int sig = engine::stop_signal()) w.events().emit("quit", {{"signal", sig == SIGINT ? "SIGINT" : "SIGTERM"}});
  else w.events().emit("quit", {});
  return 0;
}
