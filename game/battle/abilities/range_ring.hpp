#pragma once
// A ring drawn around an item to show its reach. It overlaps itself by 20 degrees so that the
// ribbon's ends meet without a gap.
#include <vector>

#include "engine/core/world.hpp"

namespace engine {
class line_view;
}

namespace game {

// The ring's points in its object's local frame: segments + 1 of them from 20 to 400 degrees;
// none for fewer than one segment.
std::vector<glm::vec3> ring_points(int segments, float x_radius, float y_radius);

class DrawRadiusAroundTurret : public engine::component {
public:
  int32_t segments = 50;
  float xRadius = 5, yRadius = 5;
  float width = 0.1f;
  engine::ref<engine::line_view> line;

  void on_start() override;
  void CreatePoints();
};

}  // namespace game
