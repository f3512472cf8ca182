#pragma once
// The game's three scenes by build index, each a builder that creates and wires its objects.
#include "engine/core/world.hpp"

namespace game {

void register_scenes(engine::world& w);

}  // namespace game
