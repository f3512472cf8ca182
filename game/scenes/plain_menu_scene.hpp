#pragma once
// A plain menu (build index 1) until the real menu exists: the money, the stars and one button
// that plays the selected level ("myselectedlvl") again.
#include "engine/core/world.hpp"

namespace game {

void build_plain_menu_scene(engine::world& w);

}  // namespace game
