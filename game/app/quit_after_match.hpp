#pragma once
// A headless run with no scenario and no length of its own ends a little after its match does:
// nothing else would ever end it, and the events of the end (the pay-out, the flush) still come.
#include "engine/core/world.hpp"

namespace game {

class quit_after_match : public engine::system {
public:
  static constexpr double after_seconds = 2;  // game time after the match_end event

  explicit quit_after_match(engine::world& w) : world_(w) {
    listener_ = w.events().listen([this](const nlohmann::ordered_json& e) {
      if (due_ < 0 && e.value("ev", "") == "match_end") due_ = world_.clock().time() + after_seconds;
    });
  }
  ~quit_after_match() override { world_.events().unlisten(listener_); }
  quit_after_match(const quit_after_match&) = delete;
  quit_after_match& operator=(const quit_after_match&) = delete;

  void on_end_frame() override {
    if (due_ >= 0 && world_.clock().reached(due_)) world_.request_quit();
  }

private:
  engine::world& world_;
  double due_ = -1;
  int listener_ = 0;
};

}  // namespace game
