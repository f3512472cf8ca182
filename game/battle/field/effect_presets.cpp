/*
 * Fills in the fixed particle and material values that units and missiles share.
 */
#include "game/battle/field/effect_presets.hpp"

namespace game {

// The rate of 0 means no steady stream. The other figures scale with the arguments: speed 6 varies
// by 3, and size 0.4 grows to 1.
engine::particle_settings burst_settings(glm::vec4 from, glm::vec4 to, float size, float speed, float gravity) {
  engine::particle_settings s;
  s.rate = 0;
  s.lifetime = 1.2f;
  s.lifetime_jitter = 0.3f;
  s.start_speed = speed;
  s.speed_jitter = speed * 0.5f;
  s.start_size = size;
  s.end_size = size * 2.5f;
  s.start_color = from;
  s.end_color = to;
  s.spread_degrees = 80;
  s.gravity = {0, gravity, 0};
  return s;
}

engine::material frozen_black() {
  engine::material m;
  m.base_color = {0.02f, 0.02f, 0.02f, 1.f};
  m.specular = 0.05f;
  return m;
}

}  // namespace game
