#pragma once
// The battle's small ambience components: the weather that exists only with effects on, a
// flickering light, the frame-rate readout and the camera's post-processing switch.
#include "engine/core/world.hpp"
#include "engine/render/render_system.hpp"
#include "engine/ui/graphics.hpp"

namespace game {

class battle_hud;

// On a weather object: with "effect" 0 (or never written) the object switches itself off.
class weather_ctrl : public engine::component {
public:
  void on_create() override;
};

class lightchanger : public engine::component {
public:
  engine::ref<engine::light> mylight;
  void on_update() override;
};

class advanced_fps : public engine::component {
public:
  float updateInterval = 0.5f;  // seconds
  float accum = 0;
  int32_t frames = 0;
  float timeleft = 0;
  engine::ref<engine::ui_text> txt;

  void on_start() override;
  void on_update() override;
};

// The HUD's post-processing switch: on exactly when "beutify" is 1. A HUD camera that is gone
// gives way to the scene's main camera.
void set_setting_cam(battle_hud& hud);

// Text and colour of the readout for a rate.
std::string fps_text(float fps);
glm::vec4 fps_colour(float fps);

}  // namespace game
