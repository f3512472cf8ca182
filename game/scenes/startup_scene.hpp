#pragma once
// The start-up scene (build index 0): a loading screen that waits for what the run must have
// before the menu (the game's own server, when the game starts one), then opens the menu
// behind its progress bar. A first start reaches the menu with no catalogue: the menu fetches
// them.
#include <functional>
#include <string>
#include <utility>

#include "engine/core/world.hpp"

namespace game {

// What the start-up screen is waiting for, asked once a frame: while `waiting`, `line` (when
// not empty) is shown in place of the usual note.
struct startup_wait {
  bool waiting = false;
  std::string line;
};

// The program's side of that wait. The program knows what it starts; the scene only asks.
class startup_gate final : public engine::system {
public:
  explicit startup_gate(std::function<startup_wait()> poll) : poll_(std::move(poll)) {}
  startup_wait poll() const { return poll_ ? poll_() : startup_wait{}; }

private:
  std::function<startup_wait()> poll_;
};

void build_startup_scene(engine::world& w);

}  // namespace game
