#pragma once
// The menu's loading screen: the hand-over to the battle behind a full-screen picture and a bar
// that follows the scene load, and `loading`, which picks the screen's picture.
#include <vector>

#include "engine/core/world.hpp"

namespace game {

class menu;

// Shows one of `img` when its object starts, chosen uniformly with the world's seeded random
// generator (so a seed replays the same picture); the others are hidden.
class loading : public engine::component {
public:
  std::vector<engine::ref<engine::object>> img;

  void on_start() override;
  // The index shown, -1 before the start or with no picture.
  int shown() const { return shown_; }

private:
  int shown_ = -1;
};

// The sky over the top of a ground's picture (an image in the ground's colour).
void add_sky(engine::object& picture);

// Builds the loading screen (hidden) on `canvas` into the menu's `loadingscreen` and
// `loading_bar`: a picture per battlefield ground with a line of advice, the bar, its words.
void build_loading_screen(engine::object& canvas, menu& m);

}  // namespace game
