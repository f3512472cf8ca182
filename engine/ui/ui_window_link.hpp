#pragma once
// Joins the UI to the window: the window's pointer, touch, wheel, text and key events go to the
// UI event system, the UI is drawn over each frame, and the UI's fonts are the installed Persian
// and Latin ones; world canvases go to the 3D renderer through a ui_world_bridge. In headless
// runs only the fonts are set, so layout and text still work.
#include <memory>
#include <optional>
#include <string>

#include "engine/render/render_system.hpp"
#include "engine/text/font_set.hpp"
#include "engine/ui/ui_gl_pass.hpp"
#include "engine/ui/ui_system.hpp"
#include "engine/ui/ui_world_bridge.hpp"

namespace engine {

class ui_window_link : public system {
public:
  ui_window_link(world& w, render_system& render, ui_system& ui);
  ~ui_window_link() override;

  // Empty when the fonts loaded; otherwise why text will not show.
  const std::string& font_error() const { return font_error_; }
  ui_gl_pass* pass() { return pass_.get(); }

  void on_late_update() override;

private:
  void on_event(const input_event& e);

  world& world_;
  render_system& render_;
  ui_system& ui_;
  font_library library_;
  std::optional<font_set> fonts_;
  std::string font_error_;
  std::unique_ptr<ui_gl_pass> pass_;
  std::unique_ptr<ui_world_bridge> world_bridge_;
  int listener_ = 0;
  bool text_input_on_ = false;
};

}  // namespace engine
