#pragma once
// Builds the usual element trees in code. Every element gets a rect transform of the given
// size centred on its parent; move it with the transform afterwards. The children created
// here have fixed names ("label", "checkmark", "fill", "handle", "content", "text",
// "placeholder") so scenarios and dumps can find them.
#include <string>

#include "engine/core/object.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/controls.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/scroll_list.hpp"

namespace engine {

object& create_element(object& parent, std::string name, glm::vec2 size = {100.f, 100.f});
ui_image& create_image(object& parent, std::string name, glm::vec2 size = {100.f, 100.f},
                       glm::vec4 color = glm::vec4(1.f));
// A panel: an image stretched over its parent with a canvas group, so the whole panel can be
// faded or made non-interactable at once. Shown and hidden with set_active.
ui_image& create_panel(object& parent, std::string name, glm::vec4 color = {0.f, 0.f, 0.f, 0.6f});
ui_text& create_text(object& parent, std::string name, std::string text, float font_size = 24.f,
                     glm::vec2 size = {300.f, 60.f});
// A plain image, a button and a "label" text stretched over it.
button& create_button(object& parent, std::string name, std::string label = {}, glm::vec2 size = {240.f, 80.f},
                      float font_size = 28.f);
// A box image with a "checkmark" image inside, shown while on.
toggle& create_toggle(object& parent, std::string name, bool on = false, glm::vec2 size = {60.f, 60.f});
// A bar with a "fill" image filling from the start and a "handle" image at the value.
slider& create_slider(object& parent, std::string name, float min_value, float max_value, float value,
                      glm::vec2 size = {400.f, 40.f});
// A clipping viewport with a "content" child whose list_layout stacks what is added to it.
scroll_list& create_scroll_list(object& parent, std::string name, bool vertical = true,
                                glm::vec2 size = {400.f, 600.f});
// A box with a "text" child for the value and a "placeholder" text shown while it is empty.
input_field& create_input_field(object& parent, std::string name, std::string placeholder,
                                glm::vec2 size = {500.f, 80.f}, float font_size = 28.f);

}  // namespace engine
