/*
 * Builds the reward box once, hidden, and afterwards fills and shows it on request. build() leaves
 * handles to the panel, the picture and the message, and the later calls reach the elements
 * through those, so it has to run before a reward can be shown. The picture is made and coloured
 * by two free functions that agree on one child name, "body".
 */
#include "game/menu/reward_unlock.hpp"

#include "engine/ui/builders.hpp"
#include "game/menu/menu.hpp"
#include "game/menu/menu_panels.hpp"

namespace game {

namespace {

using namespace menu_ui;

// Anchors are fractions of the parent with y running downward, so the close button's offset of -14
// lifts it off the bottom edge.
constexpr glm::vec2 centre{0.5f, 0.5f}, top_mid{0.5f, 0.f}, bottom_mid{0.5f, 1.f};

constexpr glm::vec2 box_size{600.f, 380.f};
constexpr glm::vec2 picture_size{220.f, 110.f};
// Light enough for the message's dark red and green runs, dark enough for its white one.
constexpr glm::vec4 colour_reward_box{0.56f, 0.6f, 0.67f, 0.98f};
constexpr glm::vec4 colour_message{0.04f, 0.06f, 0.1f, 1.f};

// Scales the colour and keeps the alpha, so darker parts stay as opaque as the paint.
glm::vec4 shade(glm::vec4 c, float f) { return {glm::vec3(c) * f, c.w}; }

}  // namespace

engine::object& create_item_picture(engine::object& parent, std::string name, glm::vec2 size) {
  engine::object& plate = image(parent, std::move(name), centre, {0.f, 0.f}, size, {0.05f, 0.07f, 0.12f, 1.f}).owner();
  // Lying across the plate, nose to the left.
  const float h = size.y * 0.22f, body = size.x * 0.56f, nose = size.x * 0.16f, fin = size.y * 0.2f;
  // Centres nose and body together on the plate. For a 220 by 110 picture the nose is 35.2 and the
  // body 123.2 long, so the shape runs from -79.2 to 79.2, with the body's centre at 17.6.
  const float left = -0.5f * (body + nose);
  image(plate, "body", centre, {left + nose + 0.5f * body, 0.f}, {body, h}, glm::vec4(1.f));
  image(plate, "nose", centre, {left + 0.5f * nose, 0.f}, {nose, h * 0.6f}, glm::vec4(1.f));
  // The fins sit flush with the tail end, one above and one below the body; at 220 by 110 their
  // centres are at x 68.2, y -23.1 and 23.1.
  for (float side : {-1.f, 1.f})
    image(plate, side < 0 ? "fin_top" : "fin_bottom", centre,
          {left + nose + body - 0.5f * fin, side * (0.5f * h + 0.5f * fin)}, {fin, fin}, glm::vec4(1.f));
  return plate;
}

// Only direct children are coloured, so the plate keeps its own dark colour. The child named
// "body" takes the full paint and other images 55% of it; renaming "body" would darken the whole
// missile.
void paint_item_picture(engine::object& picture, const item_picture& look) {
  for (engine::object* c : picture.children())
    if (auto* img = c->get<engine::ui_image>()) img->color = c->name == "body" ? look.paint : shade(look.paint, 0.55f);
}

void reward_unlock::build(engine::object& canvas) {
  auto& dim = engine::create_panel(canvas, "panel_reward", colour_dim);
  // The dimmed backdrop is the root of everything built below, so switching it off or on hides or
  // shows the whole box.
  dim.owner().set_active(false);
  panel_reward = dim.owner().handle();
  // 8 larger than the box in both directions, which leaves a border of 4 on every side.
  engine::object& frame = image(dim.owner(), "frame", centre, {0.f, 0.f}, box_size + 8.f, colour_button).owner();
  engine::object& box = image(frame, "box", centre, {0.f, 0.f}, box_size, colour_reward_box).owner();
  label(box, "txt_title", "تبریک!", 40.f, top_mid, {0.f, 14.f}, {500.f, 60.f}, engine::text_align::center,
        colour_message);
  engine::object& pic = create_item_picture(box, "img_item", picture_size);
  // The picture was created at the centre and is moved into the column here. The rows are stacked
  // by hand: the picture ends at 80 + 110 = 190 and the message starts at 196, so a taller picture
  // means moving the message too.
  place(pic, top_mid, {0.f, 80.f}, picture_size);
  img_item = pic.handle();
  auto& desc = label(box, "txt_desc", "", 32.f, top_mid, {0.f, 196.f}, {560.f, 100.f}, engine::text_align::center,
                     colour_message);
  desc.wrap = true;
  txt_desc = desc.handle<engine::ui_text>();
  // The button holds a handle, not `this`, so a click after the component is gone does nothing.
  engine::ref<reward_unlock> self = handle<reward_unlock>();
  button(
      box, "btn_close_reward", "باشه", bottom_mid, {0.f, -14.f}, {220.f, 64.f},
      [self] {
        if (auto* r = self.get()) r->close_panel_reward();
      },
      colour_button, 30.f);
}

// Content is written before the panel opens, so the last reward is not shown again. A missing
// picture or text is skipped and the panel still opens.
void reward_unlock::show_reward_manually(const item_picture& picture, std::string_view text) {
  if (auto* p = img_item.get()) paint_item_picture(*p, picture);
  if (auto* t = txt_desc.get()) t->text = std::string(text);
  open_panel();
}

void reward_unlock::open_panel() { show_menu_panel(panel_reward, true); }

void reward_unlock::close_panel_reward() { show_menu_panel(panel_reward, false); }

// Reads the panel's own active flag, and is false before build() or once the panel is gone.
bool reward_unlock::shown() const {
  const auto* p = panel_reward.get();
  return p && p->active_self();
}

}  // namespace game
