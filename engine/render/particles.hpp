#pragma once
// CPU particle systems. Simulation is plain arithmetic on a private seeded generator,
// so the same seed, settings and sequence of time steps give bit-identical particles.

#include <cstdint>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/texture_handle.hpp"

namespace engine {

enum class emitter_shape {
  point,
  sphere,  // anywhere inside a sphere of `radius`, flying outward
  cone,    // from the origin within `spread_degrees` of `direction`
  edge,    // along the local X axis from -radius to +radius (arcs, beams, sparks on a wire)
};

enum class blend_mode { alpha, additive };

struct particle_settings {
  float rate = 20.0f;          // particles per second while playing
  float lifetime = 1.0f;       // seconds
  float lifetime_jitter = 0.0f;  // +- seconds
  float start_speed = 1.0f;
  float speed_jitter = 0.0f;
  float start_size = 0.5f;
  float end_size = 0.5f;
  glm::vec4 start_color{1.0f};
  glm::vec4 end_color{1.0f, 1.0f, 1.0f, 0.0f};  // colour and alpha fade toward this at death
  glm::vec3 gravity{0.0f};
  float drag = 0.0f;  // fraction of velocity lost per second
  emitter_shape shape = emitter_shape::cone;
  float radius = 0.0f;
  glm::vec3 direction{0.0f, 1.0f, 0.0f};  // local emission direction
  float spread_degrees = 25.0f;
  blend_mode blend = blend_mode::additive;
  std::size_t max_particles = 2000;
  bool world_space = true;  // false: particles follow the emitter's transform
  texture_handle texture;   // empty: a soft round dot
};

struct particle {
  glm::vec3 position{0.0f};  // world space, or emitter space when not world_space
  glm::vec3 velocity{0.0f};
  float age = 0.0f;
  float lifetime = 1.0f;
  float size = 0.0f;
  glm::vec4 color{1.0f};
};

class particle_system {
 public:
  explicit particle_system(const particle_settings& settings, std::uint64_t seed = 1);
  particle_system(const particle_settings& settings, std::uint64_t seed, const glm::mat4& emitter_to_world)
      : particle_system(settings, seed) {
    warp(emitter_to_world);
  }

  void play() { playing_ = true; }
  // Stops emitting; living particles finish their lives unless `clear`.
  void stop(bool clear = false);
  // Emits `count` particles at once (scaled by the emission scale of the next update).
  void burst(int count);
  // Advances by dt seconds. emission_scale thins out emission for low quality levels.
  void update(float dt, float emission_scale = 1.0f);

  // Moves the emitter. Particles emitted during the next update are spread along the way
  // from the previous place, so a fast emitter leaves an unbroken trail.
  void set_transform(const glm::mat4& emitter_to_world) { transform_ = emitter_to_world; }
  // Moves the emitter without leaving a trail behind (respawns, reuse elsewhere).
  void warp(const glm::mat4& emitter_to_world) { transform_ = previous_transform_ = emitter_to_world; }
  const glm::mat4& transform() const { return transform_; }
  particle_settings& settings() { return settings_; }
  const particle_settings& settings() const { return settings_; }

  std::span<const particle> particles() const { return particles_; }
  bool playing() const { return playing_; }
  // Still worth keeping: emitting, or particles left to fade.
  bool alive() const { return playing_ || !particles_.empty() || pending_burst_ > 0; }

 private:
  void emit_one(float age, float dt);
  float next_unit();  // [0, 1)
  float next_signed() { return next_unit() * 2.0f - 1.0f; }

  particle_settings settings_;
  glm::mat4 transform_{1.0f};
  glm::mat4 previous_transform_{1.0f};
  std::vector<particle> particles_;
  std::uint64_t state_;
  float accumulator_ = 0.0f;
  int pending_burst_ = 0;
  bool playing_ = true;
};

}  // namespace engine
