#pragma once
// The menu's reward panel (`reward_unlock`, one per menu scene): a picture and a message with
// colour runs announcing what the player gained (a purchase, a mission's prize, a video's gift),
// closed by its button. It emits `panel` (panel_reward) as it opens and closes.
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/core/world.hpp"
#include "engine/ui/graphics.hpp"

namespace game {

// What an item's picture shows until the kinds get drawn art: a missile in the kind's colour.
struct item_picture {
  glm::vec4 paint{0.5f, 0.5f, 0.5f, 1.f};
};

// A missile picture of `size` under `parent`: its plate, and the body, nose and fins that
// paint_item_picture colours.
engine::object& create_item_picture(engine::object& parent, std::string name, glm::vec2 size);
void paint_item_picture(engine::object& picture, const item_picture& look);

class reward_unlock final : public engine::component {
public:
  engine::ref<engine::object> panel_reward;
  engine::ref<engine::object> img_item;
  engine::ref<engine::ui_text> txt_desc;

  // The panel (hidden) on `canvas`, above the menu's panels.
  void build(engine::object& canvas);

  // Shows the panel with that picture and message (<color=#RRGGBB> runs and line breaks kept).
  void show_reward_manually(const item_picture& picture, std::string_view text);
  // Shows the panel as it stands.
  void open_panel();
  // The close button's.
  void close_panel_reward();
  bool shown() const;
};

}  // namespace game
