#pragma once
// Particle looks shared by the units and the missiles.
#include "engine/render/particles.hpp"

namespace game {

// A one-shot burst of fire and debris fading from `from` to `to`: explosions, splashes, flames.
engine::particle_settings burst_settings(glm::vec4 from, glm::vec4 to, float size, float speed,
                                         float gravity = -3.f);

}  // namespace game
