#pragma once
// What the warheads ask of the units they reach: the checks a blast makes before it touches a
// unit, and the paths the missiles and sub-munitions fly.
#include <string>

#include "engine/core/world.hpp"

namespace engine {
class collider;
}

namespace game {

class ai_movement;

// The live unit on `o` (not replaced, health above 0), or null.
ai_movement* live_unit(engine::object* o);
// The live unit of a collider whose object is tagged "enemy", or null.
ai_movement* live_enemy(const engine::collider* c);
// Whether a hit of `damage` from missile kind `key` can hurt `u` at all: submarines take only
// the torpedo, a raised shield takes nothing, and a hit of no damage hurts nobody.
bool can_hurt(const ai_movement& u, float damage, const std::string& key);

// The point at angle 2*pi*i/n (single precision) on a circle of `radius` around `centre`, at
// height `y`.
glm::vec3 ring_point(glm::vec3 centre, float radius, int i, int n, float y);

// Moves `o` toward `target` by at most `step`, landing on it when nearer, and turns it to face
// the target.
void fly_toward(engine::object& o, glm::vec3 target, float step);

}  // namespace game
