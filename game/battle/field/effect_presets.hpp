#pragma once
// Particle looks shared by the units and the missiles, and the frozen unit's material.
#include "engine/render/particles.hpp"
#include "engine/render/render_scene.hpp"

namespace game {

// A one-shot burst of fire and debris fading from `from` to `to`: explosions, splashes, flames.
engine::particle_settings burst_settings(glm::vec4 from, glm::vec4 to, float size, float speed,
                                         float gravity = -3.f);

// A frozen unit's look: dull black all over, with no glow of its own.
engine::material frozen_black();

}  // namespace game
