#pragma once
// Builds the usual element trees in code. Every element gets a rect transform of the given
// size centred on its parent; move it with the transform afterwards. The children created
// here have fixed names ("label", "checkmark", "fill", "handle", "content", "text",
// "placeholder") so scenarios and dumps can find them.
#include <functional>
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

// --- placed on a parent ---
// Screens built in code put each element at a point of its parent rather than at its centre.
// Puts `o`'s rectangle of `size` with its pivot (the same point of it as `anchor` is of the
// parent) `at` from the anchor.
void place(object& o, glm::vec2 anchor, glm::vec2 at, glm::vec2 size);
// A placed text that the pointer passes through.
ui_text& place_text(object& parent, std::string name, std::string text, float font_size, glm::vec2 anchor,
                    glm::vec2 at, glm::vec2 size, text_align align, glm::vec4 color);
// A placed plain picture that the pointer passes through.
ui_image& place_image(object& parent, std::string name, glm::vec2 anchor, glm::vec2 at, glm::vec2 size,
                      glm::vec4 color);
// A placed button of `color` calling `on_click`; its label keeps create_button's colour.
button& place_button(object& parent, std::string name, std::string label, glm::vec2 anchor, glm::vec2 at,
                     glm::vec2 size, float font_size, glm::vec4 color, std::function<void()> on_click);
// A dimming panel over `parent` (hidden until shown) with a box of `size` in its middle; the
// panel goes to `panel_out` and the box is returned.
ui_image& create_dim_box(object& parent, std::string name, glm::vec2 size, glm::vec4 dim, glm::vec4 box,
                         ref<object>& panel_out);

// --- world canvases ---
// A child of `owner` carrying a world canvas of `size` canvas units, `world_scale` world units
// per unit, its centre `offset` above the owner (in the owner's space). Turn the returned object
// toward the camera (look_at); it follows the owner otherwise.
object& create_world_canvas(object& owner, std::string name, glm::vec2 size, float world_scale,
                            glm::vec3 offset = {0.f, 0.f, 0.f});
// A health bar: a world canvas with a "background" image stretched over it and a "fill" image
// inside it (margin `border` units) that fills horizontally from the canvas's left.
object& create_world_bar(object& owner, std::string name, glm::vec2 size, float world_scale, glm::vec3 offset,
                         glm::vec4 background = {0.05f, 0.05f, 0.05f, 0.8f},
                         glm::vec4 fill = {0.3f, 0.9f, 0.3f, 1.f}, float border = 2.f);
// Sets the bar's fill (0..1, clamped when drawn; NaN is empty). Moving the fill's right edge
// (its rect transform's offset_max.x or anchor_max.x) works as well.
void set_world_bar_fill(object& bar, float fraction);
// A floating label: a world canvas with a "text" centred over it.
ui_text& create_world_label(object& owner, std::string name, std::string text, float font_size, glm::vec2 size,
                            float world_scale, glm::vec3 offset = {0.f, 0.f, 0.f});

}  // namespace engine
