#pragma once
// The unit state entries a warhead starts (freezing, slowing, burning) and the checks a blast
// makes before it touches a unit. The state entries belong to the unit's abilities; until those
// are wired, a warhead only reports what it asked for.
#include <functional>
#include <string>

#include "engine/core/world.hpp"

namespace engine {
class collider;
}

namespace game {

class ai_movement;

struct unit_effects {
  std::function<void(ai_movement&)> freez;
  std::function<void(ai_movement&)> slow;
  std::function<void(ai_movement&, float damage, const std::string& key)> fire_action;

  void apply_freez(ai_movement& u) const;
  void apply_slow(ai_movement& u) const;
  void apply_fire(ai_movement& u, float damage, const std::string& key) const;
};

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
