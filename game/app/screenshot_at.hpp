#pragma once
// Takes the one screenshot the command line asked for, at its game time, and ends the run after
// it unless the run has its own length.
#include <string>

#include "engine/core/world.hpp"
#include "engine/render/render_system.hpp"

namespace game {

class screenshot_at : public engine::system {
public:
  screenshot_at(engine::world& w, std::string path, double at, bool quit_after)
      : world_(w), path_(std::move(path)), at_(at), quit_after_(quit_after) {
    listener_ = w.events().listen([this](const nlohmann::ordered_json& e) {
      if (e.value("ev", "") == "screenshot" && quit_after_) world_.request_quit();
    });
  }
  ~screenshot_at() override { world_.events().unlisten(listener_); }

  void on_late_update() override {
    if (requested_ || !world_.clock().reached(at_)) return;
    if (auto* r = world_.find_system<engine::render_system>()) r->request_screenshot(path_);
    requested_ = true;
  }

private:
  engine::world& world_;
  std::string path_;
  double at_;
  bool quit_after_;
  bool requested_ = false;
  int listener_ = 0;
};

}  // namespace game
