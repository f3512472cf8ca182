#pragma once
// A demonstration of what the engine draws: a lit field with a river, a few hundred instanced
// vehicles on the move, fire and smoke, an electric arc, health bars, and a panel of Persian
// text. `separ --demo` opens it; its screenshot is how the renderer and the text are checked.
#include "engine/core/world.hpp"

namespace game {

inline constexpr int demo_scene_index = 3;
void build_demo_scene(engine::world& w);

}  // namespace game
