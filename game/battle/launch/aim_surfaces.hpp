#pragma once
// The solid surfaces the launcher's aiming ray meets: one flat box per walkable rectangle of each
// ground, on the layer "ground" or "water", under the ground's object so that they come and go
// with it.
#include "engine/core/world.hpp"

namespace game {

class aimanager;

// False (with a log line) when the battlefield layout cannot be read.
bool add_aim_surfaces(engine::world& w, aimanager& ai);

}  // namespace game
