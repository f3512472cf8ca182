#pragma once
// Test support: a finger on the UI.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/world.hpp"
#include "engine/ui/ui_system.hpp"

namespace separ_test {

// Presses and releases at the centre of the named element, a frame each, as a finger would.
inline void tap(engine::world& w, engine::ui_system& ui, const std::string& name) {
  engine::object* o = ui.find_element(name);
  ASSERT_TRUE(o) << name;
  const glm::vec2 at = o->get<engine::rect_transform>()->screen_rect().center();
  ui.feed_pointer(0, engine::pointer_kind::down, at);
  w.frame(1.0 / 60.0);
  ui.feed_pointer(0, engine::pointer_kind::up, at);
  w.frame(1.0 / 60.0);
}

}  // namespace separ_test
