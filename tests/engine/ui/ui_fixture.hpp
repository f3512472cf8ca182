#pragma once
#include <gtest/gtest.h>

#include "engine/core/world.hpp"
#include "engine/ui/builders.hpp"
#include "engine/ui/ui_system.hpp"

namespace engine::test {

// A world with a UI system on a reference-sized screen and one canvas, so canvas units are
// screen pixels unless a test changes the screen.
class ui_test : public ::testing::Test {
protected:
  ui_test() : ui(w.add_system<ui_system>(w)), root(ui.create_canvas("hud")) {}

  // An image element with its top-left corner at `at`, in canvas units.
  object& box(object& parent, std::string name, glm::vec2 at, glm::vec2 size) {
    auto& img = create_image(parent, std::move(name), size);
    img.owner().get<rect_transform>()->place({0.f, 0.f}, {0.f, 0.f}, at, size);
    return img.owner();
  }
  void press(glm::vec2 p, int id = 0) { ui.feed_pointer(id, pointer_kind::down, p); }
  void move(glm::vec2 p, int id = 0) { ui.feed_pointer(id, pointer_kind::move, p); }
  void release(glm::vec2 p, int id = 0) { ui.feed_pointer(id, pointer_kind::up, p); }

  world w;
  ui_system& ui;
  object& root;
};

}  // namespace engine::test
