/*
 * Turns a camera rig by drag, eases it back to rest on release and sways it when idle. The pointer
 * handlers only set targetRotation, the idle timer and two flags; on_update does the turning, with
 * returning taking precedence over swaying and following a drag. on_start must run first, as it
 * records the rest rotation that every return ends at.
 */
#include "game/battle/ambience/drag_cam.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/input.hpp"
#include "game/battle/ambience/ambience_tunables.hpp"

namespace game {

glm::quat drag_cam::euler(float pitch_degrees, float yaw_degrees) {
  // Objects here look along +Z with their right on -X, so a turn to the right is a negative
  // turn about +Y; a positive turn about +X already tilts +Z down.
  const glm::quat yaw = glm::angleAxis(glm::radians(-yaw_degrees), glm::vec3(0, 1, 0));
  const glm::quat pitch = glm::angleAxis(glm::radians(pitch_degrees), glm::vec3(1, 0, 0));
  // Pitch is applied first and yaw then turns about the upright axis, which keeps the horizon
  // level; the other order would bring in roll.
  return yaw * pitch;
}

engine::object* drag_cam::target() const {
  if (auto* t = targetObject.get()) return t;
  return &owner();
}

void drag_cam::on_start() {
  initialRotation = target()->local_rotation;
  targetRotation = initialRotation;
}

// isdraging stays false until the first on_drag, so a press in mid-return halts the rig where it
// is.
void drag_cam::on_begin_drag(const engine::pointer_event& e) {
  isReturning = false;
  idleTimer = 0;
  initialTouchPosition = e.position;
}

void drag_cam::on_drag(const engine::pointer_event& e) {
  // Screen pixels grow downward; the rig's offset counts up as positive.
  const float dx = e.position.x - initialTouchPosition.x;
  const float dy = initialTouchPosition.y - e.position.y;
  const float pitch = std::clamp(-dy * rotationSpeed, -maxAngleX, maxAngleX);
  // The offset counts from where the drag began, not from the last event. At 0.12 degrees per
  // pixel and a limit of 25, 100 pixels give 12 degrees, while 300 would give 36 and stop at 25.
  const float yaw = std::clamp(dx * rotationSpeed, -maxAngleY, maxAngleY);
  targetRotation = euler(pitch, yaw);
  idleTimer = 0;
  isdraging = true;
}

void drag_cam::on_end_drag(const engine::pointer_event&) {
  idleTimer = 0;
  isReturning = true;
  isdraging = false;
}

void drag_cam::approach(engine::object& t, float dt) {
  // A long frame would overshoot without the clamp: 0.5 s at speed 5 gives 2.5, which is cut to 1
  // and lands on the target.
  const float f = std::clamp(dt * smoothSpeed, 0.f, 1.f);
  glm::quat to = targetRotation;
  // A quaternion and its negative are the same rotation; flipping the sign makes the blend take
  // the shorter way.
  if (glm::dot(t.local_rotation, to) < 0) to = -to;
  t.local_rotation = glm::normalize(glm::lerp(t.local_rotation, to, f));
}

void drag_cam::on_update() {
  engine::object* t = target();
  const float dt = float(owner_world().clock().delta());
  idleTimer += dt;
  if (isReturning) {
    t->local_rotation = glm::slerp(t->local_rotation, initialRotation, std::clamp(dt * returnSpeed, 0.f, 1.f));
    // Rounding can push the dot product just above 1, where acos yields NaN.
    const float d = std::min(1.f, std::abs(glm::dot(t->local_rotation, initialRotation)));
    const float angle = glm::degrees(2.f * std::acos(d));
    if (angle < ambience_tune::return_snap_degrees || d > ambience_tune::return_snap_dot) {
      isReturning = false;
      targetRotation = t->local_rotation;
      t->local_rotation = initialRotation;
    }
  } else if (idleTimer >= idleTimeLimit) {
    // A drag held still past the limit keeps its own target instead of starting to sway.
    if (!isdraging) {
      // Sine for pitch and cosine for yaw trace a loop, about 12.6 s long at speed 0.5. The phase
      // comes from world time, so approach has to smooth the entry into it.
      const float s = float(owner_world().clock().time()) * idleRotationSpeed;
      targetRotation = euler(idleMaxAngle * std::sin(s), idleMaxAngle * std::cos(s));
    }
    approach(*t, dt);
  } else if (isdraging) {
    approach(*t, dt);
  }
}

}  // namespace game
