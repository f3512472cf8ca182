/*
 * Computes a ring as a line of points and gives it to a line view, which on_start finds on the
 * owner or adds if none was set.
 */
#include "game/battle/abilities/range_ring.hpp"

#include <cmath>

#include "engine/render/render_system.hpp"

namespace game {

namespace {
constexpr float ring_start_degrees = 20.f;
constexpr float ring_sweep_degrees = 380.f;
}  // namespace

std::vector<glm::vec3> ring_points(int segments, float x_radius, float y_radius) {
  std::vector<glm::vec3> out;
  // Fewer than one segment would divide by zero or give a ring of no points: draw nothing.
  if (segments < 1) return out;
  out.reserve(size_t(segments) + 1);
  for (int i = 0; i <= segments; ++i) {
    // With 50 segments a step is 7.6 degrees: i = 0 gives 20 and i = 50 gives 400, the same
    // direction as 40.
    const float a = glm::radians(ring_start_degrees + float(i) * ring_sweep_degrees / float(segments));
    out.push_back({x_radius * std::sin(a), 0.f, y_radius * std::cos(a)});
  }
  return out;
}

void DrawRadiusAroundTurret::on_start() {
  if (!line) {
    auto* own = owner().get<engine::line_view>();
    if (!own) own = &owner().add<engine::line_view>();
    line = own->handle<engine::line_view>();
  }
  CreatePoints();
}

void DrawRadiusAroundTurret::CreatePoints() {
  auto* l = line.get();
  if (!l) return;
  l->set_enabled(true);
  l->line.width = width;
  // The points are local, so the ring follows its object without being rebuilt.
  l->line.world_space = false;
  l->line.points = ring_points(segments, xRadius, yRadius);
}

}  // namespace game
