/*
 * Builds the systems of a run in one fixed order and gives up with false as soon as the profile
 * throws or the renderer is not ok. Later steps lean on earlier ones: the UI takes its size from
 * the renderer, the window link takes both, and the UI steps are registered against the UI just
 * made.
 */
#include "game/app/game_systems.hpp"

#include <cstdio>

#include "engine/audio/audio_system.hpp"
#include "engine/core/scenario.hpp"
#include "engine/nav/nav_agent.hpp"
#include "engine/net/web_system.hpp"
#include "engine/physics/collider.hpp"
#include "engine/platform/platform.hpp"
#include "engine/prefs/profile_system.hpp"
#include "engine/render/render_system.hpp"
#include "engine/ui/ui_steps.hpp"
#include "engine/ui/ui_system.hpp"
#include "engine/ui/ui_window_link.hpp"
#include "game/app/at_time.hpp"
#include "game/battle/field/battlefield_layout.hpp"
#include "game/battle/launch/launch_steps.hpp"
#include "game/online/online_settings.hpp"

namespace game {

bool add_game_systems(engine::world& w, const system_options& o, const std::filesystem::path& profile) {
  try {
    w.add_system<engine::profile_system>(w, profile);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "separ: %s\n", e.what());
    return false;
  }
  engine::render_options ro;
  // Wanting a picture turns the renderer back on but keeps its window hidden: headless with draw
  // gives headless false and hidden true, while headless without draw gives true for both.
  ro.headless = o.headless && !o.draw;
  ro.hidden = o.headless;
  auto& render = w.add_system<engine::render_system>(w, ro);
  if (!render.ok()) {
    std::fprintf(stderr, "separ: no window: %s\n", render.error().c_str());
    return false;
  }
  w.add_system<engine::physics_system>(w);
  w.add_system<engine::nav_system>(w);
  w.add_system<engine::audio_system>(w, o.headless);
  // Headless runs log the addresses they would open instead of opening them.
  w.add_system<engine::platform::platform_system>(w, o.headless);
  // Only the program knows whether its frames follow real time; see web_options::reply_frames.
  std::string no_settings;
  auto web = online::run_web_options(content_dir() / "settings.json", o.headless, no_settings);
  if (!no_settings.empty()) w.log().warning("web: " + no_settings + "; replies keep the default frame count");
  w.add_system<engine::web_system>(w, std::move(web));
  auto& ui = w.add_system<engine::ui_system>(w, render.screen_size());
  w.add_system<engine::ui_window_link>(w, render, ui);
  w.add_system<engine::scenario_steps>();
  engine::register_ui_steps(w, ui);
  register_launch_steps(w);
  // quit_after_at alone adds nothing: without a screenshot or a dump there is no work to do at
  // o.at, so no system waits for that time.
  if (!o.screenshot.empty() || o.dump_ui) w.add_system<at_time>(w, o.at, o.screenshot, o.dump_ui, o.quit_after_at);
  return true;
}

}  // namespace game
