/*
 * Applies the effect settings to the battle, flickers a light and measures the frame rate. The
 * weather and camera switches read the profile store, and a missing profile counts as off for
 * both. The readout gathers per-frame rates in accum and frames until timeleft runs out, then
 * shows their mean and starts a new window.
 */
#include "game/battle/ambience/ambience.hpp"

#include <cmath>
#include <cstdio>

#include "engine/prefs/profile_system.hpp"
#include "game/battle/ambience/ambience_tunables.hpp"
#include "game/battle/level/battle_hud.hpp"
#include "game/data/profile_keys.hpp"

namespace game {

void weather_ctrl::on_create() {
  auto* profile = owner_world().find_system<engine::profile_system>();
  if (!profile || profile->store().get_int(keys::effect) == 0) owner().set_active(false);
}

void lightchanger::on_update() {
  if (auto* l = mylight.get())
    l->look.intensity = float(owner_world().random().range(ambience_tune::flicker_min, ambience_tune::flicker_max + 1));
}

std::string fps_text(float fps) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f FPS", double(fps));
  return buf;
}

glm::vec4 fps_colour(float fps) {
  if (fps < ambience_tune::fps_red_below) return ambience_tune::fps_red;
  if (fps < ambience_tune::fps_yellow_below) return ambience_tune::fps_yellow;
  return ambience_tune::fps_green;
}

// Without this the first window would close after a single frame.
void advanced_fps::on_start() { timeleft = updateInterval; }

void advanced_fps::on_update() {
  const auto& clock = owner_world().clock();
  const float dt = float(clock.delta());
  // A paused frame has no frame time: its rate would be 0/0 and spoil the mean after resuming.
  if (dt <= 0.f) return;
  timeleft -= dt;
  // The delta is game time, so dividing the time scale by it gives the real rate: at scale 2 a
  // delta of 0.04 s means 50 FPS.
  accum += float(clock.time_scale()) / dt;
  ++frames;
  if (timeleft <= 0.f) {
    // frames is at least 1 here, because it was counted up just above.
    const float fps = accum / float(frames);
    if (auto* t = txt.get()) {
      t->text = fps_text(fps);
      t->color = fps_colour(fps);
    }
    accum = 0;
    frames = 0;
    timeleft = updateInterval;
  }
}

void set_setting_cam(battle_hud& hud) {
  auto& w = hud.owner_world();
  auto* render = w.find_system<engine::render_system>();
  if (!hud.mycam.get() && render)
    if (auto* cam = render->main_camera()) hud.mycam = cam->owner().handle();
  auto* profile = w.find_system<engine::profile_system>();
  const bool on = profile && profile->store().get_int(keys::beutify) == 1;
  // The renderer's post pass is the battle camera's post-processing.
  if (render) render->set_post_effects(on);
}

}  // namespace game
