#pragma once
// What the command line asks for at one game time: a screenshot, a dump of the visible UI. The
// run ends after them unless it has its own length.
#include <cstdio>
#include <string>

#include "engine/core/world.hpp"
#include "engine/render/render_system.hpp"
#include "engine/ui/ui_dump.hpp"

namespace game {

class at_time : public engine::system {
public:
  at_time(engine::world& w, double at, std::string screenshot, bool dump_ui, bool quit_after)
      : world_(w), at_(at), screenshot_(std::move(screenshot)), dump_ui_(dump_ui), quit_after_(quit_after) {
    listener_ = w.events().listen([this](const nlohmann::ordered_json& e) {
      if (e.value("ev", "") == "screenshot") {
        shot_done_ = true;
        maybe_quit();
      }
    });
  }
  ~at_time() override { world_.events().unlisten(listener_); }

  void on_late_update() override {
    if (requested_ || !world_.clock().reached(at_)) return;
    requested_ = true;
    if (dump_ui_)
      if (auto* ui = world_.find_system<engine::ui_system>()) {
        ui->layout();
        std::fputs(engine::dump_ui_text(*ui).c_str(), stdout);
        std::fflush(stdout);
      }
    auto* r = world_.find_system<engine::render_system>();
    if (!screenshot_.empty() && r) r->request_screenshot(screenshot_);
    else shot_done_ = true;
    maybe_quit();
  }

private:
  void maybe_quit() {
    if (quit_after_ && requested_ && shot_done_) world_.request_quit();
  }
  engine::world& world_;
  double at_;
  std::string screenshot_;
  bool dump_ui_;
  bool quit_after_;
  bool requested_ = false;
  bool shot_done_ = false;
  int listener_ = 0;
};

}  // namespace game
