#pragma once
// The game's three scenes by build index, each a builder that creates and wires its objects.
#include "engine/core/world.hpp"

namespace game {

// `self_playing`: the battle starts its spawners at once and plays with no player (headless
// runs with no scenario); otherwise the battle opens the full HUD with its missile choice.
void register_scenes(engine::world& w, bool self_playing = false);

}  // namespace game
