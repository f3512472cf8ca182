#pragma once
// What a pointer callback is told. Platform-neutral: the window layer fills it from the mouse
// or a finger.
#include <glm/glm.hpp>

namespace engine {

class object;

struct pointer_event {
  int pointer_id = 0;          // mouse = 0, fingers from 1
  int button = 0;              // 0 left, 1 right, 2 middle
  glm::vec2 position{0.f};     // screen pixels, origin top-left
  glm::vec2 press_position{0.f};
  glm::vec2 delta{0.f};        // since the last event of this pointer
  object* pressed = nullptr;   // what received the down (pointer capture)
  object* hovered = nullptr;   // topmost element under the pointer now, if any
};

}  // namespace engine
