#pragma once
// What the field items share: the owner test, the missile a collider carries, the short-lived
// effect of a shot, and the log lines of shoot-downs and diversions.
#include <string>

#include "engine/core/world.hpp"

namespace engine {
struct trigger_contact;
}

namespace game {

class ai_movement;
class shelikmissile;

// The owner unit while it lives; items of a dead owner do nothing.
ai_movement* live_owner(const engine::ref<ai_movement>& owner);
// The player's missile on the other side of a trigger contact, unless it has exploded or gone.
shelikmissile* incoming_missile(const engine::trigger_contact& c);
// A copy of `p` at `at` that removes itself after the shot effect's lifetime.
void shot_effect(engine::world& w, const engine::prefab& p, glm::vec3 at);
// `shoot_down` and `divert` lines: which item (`by`), its owner unit and the missile's kind.
void report_shoot_down(const ai_movement* owner, const char* by, const std::string& kind);
void report_divert(const ai_movement* owner, const char* by, const std::string& kind, glm::vec3 to);

}  // namespace game
