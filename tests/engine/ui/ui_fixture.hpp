#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/text/font_set.hpp"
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

// The installed Persian and Latin UI fonts, given to `ui`; empty (with the reason) when they
// are missing, so a test can skip.
struct ui_fonts {
  std::string load(ui_system& ui) {
    const auto requests = persian_ui_fonts();
    auto r = library.load(requests);
    if (!r.fonts) return "no UI fonts: " + r.error->message;
    fonts = std::make_unique<font_set>(std::move(*r.fonts));
    ui.set_fonts(fonts.get());
    return {};
  }
  font_library library;
  std::unique_ptr<font_set> fonts;
};

}  // namespace engine::test
