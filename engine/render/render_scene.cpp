/*
 * Adds dt to env.time, then steps the scene's particle systems.
 */
#include "engine/render/render_scene.hpp"

namespace engine {

void render_scene::update(float dt, float particle_scale) {
  env.time += dt;
  particles.for_each([&](particle_system& p) { p.update(dt, particle_scale); });
}

}  // namespace engine
