#include "engine/render/particles.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>

namespace engine {

namespace {

// Any vector at right angles to v (v unit length).
glm::vec3 perpendicular(glm::vec3 v) {
  const glm::vec3 other = std::abs(v.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
  return glm::normalize(glm::cross(v, other));
}

}  // namespace

particle_system::particle_system(const particle_settings& settings, std::uint64_t seed)
    : settings_(settings), state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}

float particle_system::next_unit() {
  // splitmix64: small, fast and identical on every platform.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<float>(z >> 40) / static_cast<float>(1ull << 24);
}

void particle_system::stop(bool clear) {
  playing_ = false;
  accumulator_ = 0.0f;
  if (clear) {
    particles_.clear();
    pending_burst_ = 0;
  }
}

void particle_system::burst(int count) { pending_burst_ += std::max(count, 0); }

void particle_system::emit_one(float age, float dt) {
  if (particles_.size() >= settings_.max_particles) return;
  const auto& s = settings_;
  glm::vec3 pos{0.0f};
  glm::vec3 dir = glm::length(s.direction) > 0.0f ? glm::normalize(s.direction) : glm::vec3(0, 1, 0);
  switch (s.shape) {
    case emitter_shape::point:
      break;
    case emitter_shape::sphere: {
      // Uniform direction, radius cube-root distributed so the ball fills evenly.
      const float z = next_signed();
      const float a = next_unit() * glm::two_pi<float>();
      const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
      dir = {r * std::cos(a), z, r * std::sin(a)};
      pos = dir * (s.radius * std::cbrt(next_unit()));
      break;
    }
    case emitter_shape::cone:
      break;
    case emitter_shape::edge:
      pos = {next_signed() * s.radius, 0.0f, 0.0f};
      break;
  }
  if (s.shape != emitter_shape::sphere && s.spread_degrees > 0.0f) {
    // Uniform over the spherical cap around `dir`.
    const float cos_max = std::cos(glm::radians(std::min(s.spread_degrees, 180.0f)));
    const float cos_t = 1.0f - next_unit() * (1.0f - cos_max);
    const float sin_t = std::sqrt(std::max(0.0f, 1.0f - cos_t * cos_t));
    const float a = next_unit() * glm::two_pi<float>();
    const glm::vec3 u = perpendicular(dir), v = glm::cross(dir, u);
    dir = glm::normalize(dir * cos_t + (u * std::cos(a) + v * std::sin(a)) * sin_t);
  }
  particle p;
  const float speed = std::max(0.0f, s.start_speed + next_signed() * s.speed_jitter);
  p.velocity = dir * speed;
  p.position = pos;
  if (s.world_space) {
    // Born (dt - age) into the step: where the emitter was then, on the way from its last place.
    const float along = dt > 0.0f ? 1.0f - age / dt : 1.0f;
    p.position = glm::mix(glm::vec3(previous_transform_ * glm::vec4(pos, 1.0f)),
                          glm::vec3(transform_ * glm::vec4(pos, 1.0f)), along);
    p.velocity = glm::mat3(transform_) * p.velocity;
  }
  p.lifetime = std::max(0.01f, s.lifetime + next_signed() * s.lifetime_jitter);
  p.age = 0.0f;
  p.size = s.start_size;
  p.color = s.start_color;
  particles_.push_back(p);
  // Particles born part-way through a step start where they would be by its end,
  // so a fast emitter draws a continuous trail rather than clumps.
  if (age > 0.0f) {
    auto& q = particles_.back();
    q.age = std::min(age, q.lifetime * 0.999f);
    q.position += q.velocity * q.age;
  }
}

void particle_system::update(float dt, float emission_scale) {
  const auto& s = settings_;
  const float keep = std::max(0.0f, 1.0f - s.drag * dt);
  for (auto& p : particles_) {
    p.age += dt;
    p.velocity = p.velocity * keep + s.gravity * dt;
    p.position += p.velocity * dt;
  }
  // Remove the dead keeping order, so the result never depends on removal order.
  std::erase_if(particles_, [](const particle& p) { return p.age >= p.lifetime; });

  const float scale = std::clamp(emission_scale, 0.0f, 1.0f);
  if (pending_burst_ > 0) {
    const int n = static_cast<int>(std::ceil(static_cast<float>(pending_burst_) * scale));
    for (int i = 0; i < n; ++i) emit_one(0.0f, dt);
    pending_burst_ = 0;
  }
  if (playing_ && s.rate > 0.0f && dt > 0.0f) {
    accumulator_ += s.rate * scale * dt;
    const int n = static_cast<int>(accumulator_);
    accumulator_ -= static_cast<float>(n);
    for (int i = 0; i < n; ++i) emit_one(dt * (static_cast<float>(i) + 0.5f) / static_cast<float>(n), dt);
  }
  previous_transform_ = transform_;
  for (auto& p : particles_) {
    const float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
    p.size = s.start_size + (s.end_size - s.start_size) * t;
    p.color = s.start_color + (s.end_color - s.start_color) * t;
  }
}

}  // namespace engine
