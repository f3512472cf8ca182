#pragma once
// Scenario steps that fire as a player would, through the UI's pointer:
//
//   {"step": "launch", "launcher": "oghab", "to": [x, y, z]}      press the kind's launcher, drag
//                                                                  to the world point, release
//   {"step": "launch_at_enemy", "launcher": "fateh110", "unit": 3}  drag onto a live enemy unit
//                                                                  ("lead": seconds ahead of it;
//                                                                  "unit": "nearest" takes the one
//                                                                  nearest its goal, "within": s
//                                                                  waits up to s for one to show)
//
// Both take "frames" (drag frames, default 10) or "seconds" (the drag's game time, as long as a
// hand takes), "offset" ([x, y, z] added to the aim point: where the finger lands beside it),
// "pointer" (default 0) and "release" ("field", the default, or "cancel": let go over the cancel
// zone). A world point becomes a screen point through the battle camera, every frame of the drag.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <optional>

namespace engine {
class world;
}

namespace game {

void register_launch_steps(engine::world& w);

// Where a world point shows on the screen through the battle camera, if it does.
std::optional<glm::vec2> battle_screen_point(engine::world& w, glm::vec3 p);

}  // namespace game
