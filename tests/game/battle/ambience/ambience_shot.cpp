// Draws a battle with the ambience, the sound and the settings installed, offscreen, and saves
// one frame: the same battle at different settings, to look at.
//   ambience_shot --level N --at T --quality Q --effect 0|1 --beutify 0|1 [--settings] [--drag DX DY] --out FILE
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "engine/audio/audio_system.hpp"
#include "engine/nav/nav_agent.hpp"
#include "engine/physics/collider.hpp"
#include "engine/prefs/profile_system.hpp"
#include "engine/render/render_system.hpp"
#include "engine/ui/ui_system.hpp"
#include "engine/ui/ui_window_link.hpp"
#include "game/battle/level/battle_run.hpp"
#include "game/data/profile_keys.hpp"
#include "game/scenes/battle_scene.hpp"
#include "game/settings/setting_mngr.hpp"
#include "tests/support/ocr.hpp"

namespace {

// An element that isn't found is skipped without running a frame. A found one gets its press and
// release at the same point on two separate frames, so each tap moves the battle on by 1/30 s.
void tap(engine::world& w, engine::ui_system& ui, const char* name) {
  engine::object* o = ui.find_element(name);
  if (!o) return;
  const glm::vec2 at = o->get<engine::rect_transform>()->screen_rect().center();
  ui.feed_pointer(0, engine::pointer_kind::down, at);
  w.frame(1.0 / 60.0);
  ui.feed_pointer(0, engine::pointer_kind::up, at);
  w.frame(1.0 / 60.0);
}

}  // namespace

int main(int argc, char** argv) {
  int level = 0, quality = 5, effect = 1, beutify = 1;
  double at = 8;
  bool settings = false;
  glm::vec2 drag{0.f};  // held from the screen centre at the time of the shot
  std::string out = "shot.png";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the following argument by moving i forward, so the loop does not read a value as a
    // flag. A flag that comes last gets an empty string, which atoi and atof turn into 0.
    auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "--level") level = std::atoi(next().c_str());
    else if (a == "--at") at = std::atof(next().c_str());
    else if (a == "--quality") quality = std::atoi(next().c_str());
    else if (a == "--effect") effect = std::atoi(next().c_str());
    else if (a == "--beutify") beutify = std::atoi(next().c_str());
    else if (a == "--settings") settings = true;
    else if (a == "--drag") {
      // Two statements, because each call consumes one argument: DX has to be taken before DY.
      drag.x = float(std::atof(next().c_str()));
      drag.y = float(std::atof(next().c_str()));
    }
    else if (a == "--out") out = next();
  }
  std::random_device rd;
  // The random suffix gives each run its own folder, so runs side by side do not share a profile.
  const auto dir = std::filesystem::temp_directory_path() / ("separ-shot-" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  {
    // The inner block ends the world, and with it the profile store, before the folder is removed
    // below. The fixed seed keeps the battle the same while the settings vary.
    engine::world w(7);
    w.add_system<engine::profile_system>(w, dir / "profile.db");
    auto& render = w.add_system<engine::render_system>(w, separ_test::offscreen(1280, 720));
    if (!render.ok()) {
      std::fprintf(stderr, "no renderer: %s\n", render.error().c_str());
      return 1;
    }
    w.add_system<engine::physics_system>(w);
    w.add_system<engine::nav_system>(w);
    w.add_system<engine::audio_system>(w, true);
    auto& ui = w.add_system<engine::ui_system>(w, render.screen_size());
    w.add_system<engine::ui_window_link>(w, render, ui);
    if (!game::prepare_battle_run(w, level)) return 1;
    auto& p = w.find_system<engine::profile_system>()->store();
    // Marks the first-time graphics defaults as already written. Without it the settings component
    // could replace the --quality value with its own default. All these values must be stored
    // before the scene is built.
    p.set_int(game::keys::first_setting_geraphic, 1);
    p.set_int(game::keys::quality, quality);
    p.set_int(game::keys::effect, effect);
    p.set_int(game::keys::beutify, beutify);
    p.set_float(game::keys::musicvol, 0.8f);
    const game::battle_scene scene = game::make_battle_scene(
        w, {.hud = game::battle_hud_kind::full, .settings = true, .ambience = true, .sound = true});
    w.frame(1.0 / 60.0);
    w.frame(1.0 / 60.0);
    tap(w, ui, "btn_close_new_enemy");
    tap(w, ui, "btn_close_choose_missile");
    tap(w, ui, "btn_close_hint");
    // The drag begins a second before the shot so that the rig has time to turn. With the default
    // --at 8 the battle runs to 7 s first.
    const double drag_from = at - 1.0;
    while (w.clock().time() < drag_from) w.frame(1.0 / 60.0);
    if (drag != glm::vec2(0.f)) {
      // Past the drag threshold first: the drag's offsets count from where it began.
      const glm::vec2 c = glm::vec2(render.screen_size()) * 0.5f, begun = c + glm::vec2(0.f, 12.f);
      ui.feed_pointer(0, engine::pointer_kind::down, c);
      w.frame(1.0 / 60.0);
      ui.feed_pointer(0, engine::pointer_kind::move, begun);
      w.frame(1.0 / 60.0);
      // The pointer is never released, so the drag is still held in the picture. On a 1280 by 720
      // screen, --drag 30 0 ends at (670, 372): centre (640, 360), 12 down, then 30 right.
      ui.feed_pointer(0, engine::pointer_kind::move, begun + drag);
    }
    while (w.clock().time() < at) w.frame(1.0 / 60.0);
    // Opened only once the shot's time is reached, with one frame to take effect before the
    // capture.
    if (auto* s = scene.settings.get(); settings && s) {
      s->open_panel_setting();
      w.frame(1.0 / 60.0);
    }
    // The request only asks for the picture; the frame after it has to run for the picture to be
    // drawn.
    render.request_screenshot(out);
    w.frame(1.0 / 60.0);
  }
  // With an error code a failed removal does not throw, and the path of the shot is still printed.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::printf("%s\n", out.c_str());
  return 0;
}
