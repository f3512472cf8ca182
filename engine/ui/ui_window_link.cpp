/*
 * Connects a ui_system to a render_system for as long as the link lives. The constructor loads
 * fonts and sets up the world bridge, then, given a window, the screen pass, its overlay and the
 * input listener. From there control arrives through callbacks: the overlay draws, on_event
 * forwards input, and on_late_update carries screen size and text input state across.
 */
#include "engine/ui/ui_window_link.hpp"

namespace engine {

ui_window_link::ui_window_link(world& w, render_system& render, ui_system& ui) : world_(w), render_(render), ui_(ui) {
  auto requests = persian_ui_fonts();
  font_set_result r = library_.load(requests);
  if (r.fonts) {
    fonts_.emplace(std::move(*r.fonts));
    // The UI holds a bare pointer into fonts_, so the destructor body clears it before the members
    // go.
    ui_.set_fonts(&*fonts_);
  } else {
    font_error_ = r.error ? r.error->message : "no fonts";
    world_.log().error("text cannot be drawn: " + font_error_);
  }
  ui_.set_screen_size(render_.screen_size());
  world_bridge_ = std::make_unique<ui_world_bridge>(render_, ui_);
  // Only the screen pass reads the draw list; without one nothing need build it.
  ui_.set_screen_drawn(false);
  // Returning here or after a failed pass leaves listener_ at 0, which the destructor takes as
  // nothing to unlisten, and the world bridge still cleaning the atlas.
  if (!render_.has_window()) return;
  std::string error;
  pass_ = ui_gl_pass::create(error);
  if (!pass_) {
    world_.log().error("the interface cannot be drawn: " + error);
    return;
  }
  ui_.set_screen_drawn(true);
  // The screen pass reads the atlas after the scene is drawn and cleans the pages itself.
  world_bridge_->set_cleans_atlas(false);
  render_.add_overlay([this](renderer&, glm::ivec2 size) { pass_->draw(ui_, size); });
  listener_ = render_.listen([this](const input_event& e) { on_event(e); });
}

ui_window_link::~ui_window_link() {
  if (listener_) render_.unlisten(listener_);
  ui_.set_fonts(nullptr);
  ui_.set_screen_drawn(true);
}

void ui_window_link::on_late_update() {
  ui_.set_screen_size(render_.screen_size());
  bool want = ui_.wants_text_input();
  // The window is told only on a change; without a native window text_input_on_ stays as it was,
  // so the next frame tries again.
  if (want != text_input_on_ && render_.native_window()) {
    render_.native_window()->set_text_input(want);
    text_input_on_ = want;
  }
}

void ui_window_link::on_event(const input_event& e) {
  using k = input_event::kind;
  // SDL numbers mouse buttons from 1 (left, middle, right); the UI from 0 (left, right, middle).
  auto button = [](int b) { return b == 3 ? 1 : b == 2 ? 2 : 0; };
  switch (e.type) {
    // The mouse is pointer 0; touches are numbered from 1, so their captures never mix.
    case k::mouse_down: ui_.feed_pointer(0, pointer_kind::down, e.position, button(e.button)); break;
    case k::mouse_up: ui_.feed_pointer(0, pointer_kind::up, e.position, button(e.button)); break;
    case k::mouse_move: ui_.feed_pointer(0, pointer_kind::move, e.position); break;
    case k::mouse_wheel: ui_.feed_scroll(ui_.pointer_position(0), e.delta); break;
    case k::finger_down: ui_.feed_finger(e.finger, pointer_kind::down, e.position); break;
    case k::finger_move: ui_.feed_finger(e.finger, pointer_kind::move, e.position); break;
    case k::finger_up: ui_.feed_finger(e.finger, pointer_kind::up, e.position); break;
    case k::text: ui_.feed_text(e.text); break;
    case k::key_down: ui_.feed_key(e.key); break;
    case k::resize: ui_.set_screen_size(e.size); break;
    default: break;
  }
}

}  // namespace engine
