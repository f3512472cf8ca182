#pragma once
// The start-up scene (build index 0): a loading screen that makes sure the profile holds the
// catalogues the battle needs, then opens the menu behind its progress bar.
#include "engine/core/world.hpp"

namespace game {

void build_startup_scene(engine::world& w);

}  // namespace game
