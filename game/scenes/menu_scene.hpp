#pragma once
// The menu scene (build index 1): the menu's object with its parts (sync, map, shop, reward),
// its camera over a small 3D backdrop for the shop's showcase, the settings panel and the menu
// theme.
#include "engine/core/world.hpp"

namespace game {

void build_menu_scene(engine::world& w);

}  // namespace game
