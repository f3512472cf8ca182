#pragma once
// The look-around rig: a drag over the battlefield tilts and turns the rig, letting go springs it
// back to rest, and after a while without a touch it sways gently on its own.
#include <glm/vec2.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/world.hpp"

namespace game {

class drag_cam : public engine::component {
public:
  engine::ref<engine::object> targetObject;  // null: this object
  float rotationSpeed = 1.f;                 // degrees per pixel
  float maxAngleX = 45.f, maxAngleY = 45.f;  // degrees
  float returnSpeed = 2.f;
  float smoothSpeed = 5.f;
  float idleRotationSpeed = 0.5f;
  float idleMaxAngle = 5.f;   // degrees
  float idleTimeLimit = 3.f;  // seconds
  glm::vec2 initialTouchPosition{0.f};
  glm::quat initialRotation{1, 0, 0, 0};
  glm::quat targetRotation{1, 0, 0, 0};
  bool isReturning = false;
  float idleTimer = 0.f;
  bool isdraging = false;

  // Pitch about x and yaw about y in degrees, no roll, taken from zero. A positive yaw turns
  // the view to its right and a positive pitch tilts it down, whichever way this engine's axes
  // turn, so that a drag to the right looks right.
  static glm::quat euler(float pitch_degrees, float yaw_degrees);

  void on_start() override;
  void on_update() override;
  void on_begin_drag(const engine::pointer_event& e) override;
  void on_drag(const engine::pointer_event& e) override;
  void on_end_drag(const engine::pointer_event& e) override;

private:
  engine::object* target() const;
  void approach(engine::object& t, float dt);
};

}  // namespace game
