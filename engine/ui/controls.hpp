#pragma once
// Controls: the components that make an element answer the pointer.
#include <functional>
#include <string>

#include "engine/core/handle.hpp"
#include "engine/core/object.hpp"
#include "engine/ui/ui_types.hpp"

namespace engine {

class ui_text;
class ui_system;

class selectable : public component {
public:
  bool interactable = true;
  // Its own flag and those of the canvas groups above it.
  bool is_interactable() const;
};

class button : public selectable {
public:
  std::function<void()> on_click;
  // Between a press on it and the release.
  bool pressed() const { return pressed_; }

  void on_pointer_down(const pointer_event&) override;
  void on_pointer_up(const pointer_event&) override;
  void on_pointer_click(const pointer_event&) override;

private:
  bool pressed_ = false;
};

class toggle : public selectable {
public:
  std::function<void(bool)> on_value_changed;
  // Shown while the toggle is on (a check mark).
  ref<object> checkmark;

  bool is_on() const { return on_; }
  void set_is_on(bool on, bool notify = true);

  void on_enable() override { refresh(); }
  void on_pointer_click(const pointer_event&) override;

  // Re-applies the state to the child elements (after they were assigned).
  void refresh();

private:
  bool on_ = false;
};

enum class slider_direction { left_to_right, right_to_left, top_to_bottom, bottom_to_top };

// A value in [min_value, max_value] set by pressing or dragging along the slider's rectangle.
// The fill element's far anchor and the handle's anchors follow the value.
class slider : public selectable, public drag_receiver {
public:
  float min_value = 0.f;
  float max_value = 1.f;
  bool whole_numbers = false;
  slider_direction direction = slider_direction::left_to_right;
  ref<object> fill;
  ref<object> handle_object;
  std::function<void(float)> on_value_changed;

  float value() const { return value_; }
  // Clamped to the range (and rounded with whole_numbers).
  void set_value(float v, bool notify = true);
  float normalized_value() const;
  void set_normalized_value(float t, bool notify = true);

  void on_enable() override { refresh(); }
  void on_pointer_down(const pointer_event& e) override { follow(e); }
  void on_drag(const pointer_event& e) override { follow(e); }

  void refresh();

private:
  void follow(const pointer_event& e);
  float value_ = 0.f;
};

// A one-line text box. A click focuses it; the UI system then feeds it the typed text.
class input_field : public selectable {
public:
  ref<object> text_object;         // carries the ui_text showing the value
  ref<object> placeholder_object;  // shown while the value is empty
  size_t character_limit = 0;      // code points; 0 is no limit
  std::function<void(const std::string&)> on_value_changed;
  std::function<void(const std::string&)> on_end_edit;

  const std::string& value() const { return value_; }
  // Sets the value as given (already normalised, from code), cut to the limit.
  void set_value(std::string utf8, bool notify = true);
  bool focused() const { return focused_; }

  // Typed text: normalised (Arabic yeh and kaf become Persian, digits ASCII) and appended.
  void insert(std::string_view utf8);
  void backspace();

  void on_enable() override { refresh(); }
  void on_disable() override;
  void on_pointer_click(const pointer_event&) override;

  void refresh();

private:
  friend class ui_system;
  std::string value_;
  bool focused_ = false;
};

}  // namespace engine
