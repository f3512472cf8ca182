#pragma once
// The panels before the match, one part of the battle HUD: the missile cards and the slot map,
// the launchers the choice puts on the bar, the new enemy, the enemies to come and the mode's
// hint, whose closing starts the match.
#include <cstdint>

#include "engine/core/world.hpp"

namespace game {

class ui_game;

// A card of the choice panel. A tap chooses or drops its kind unless the kind is locked.
class btn_select_missile : public engine::component {
public:
  engine::ref<ui_game> my_ui;
  int32_t nm_item = 0;
  engine::ref<engine::object> pic_item, img_lock, tik, txt_msg, txt_count;
  bool is_lock = false;

  void choose();
  void on_pointer_click(const engine::pointer_event&) override { choose(); }
};

namespace hud {

// Works on the HUD that owns it: its view, its slot map (`selected_item`), its launcher bar and
// the director. The operations are the HUD's own of the same names.
class missile_choice {
public:
  explicit missile_choice(ui_game& hud) : hud_(hud) {}

  void open_panel_choose_missile();
  void get_all_item_card();
  void show_item();
  void choose_item(int32_t nm);
  bool is_count_validate() const;
  void setslotmooshak(bool sea_mode);
  void create_btn_slot_missile(int32_t nm, bool sea_mode);
  void remove_all_slot_missile();
  bool is_locked(int32_t nm) const;
  void close_choose_missile();
  void show_hint();
  void close_hint();
  void show_new_enemy();
  void close_new_enemy();
  void show_enemy_come();

private:
  void add_card(engine::object& cards, size_t index);
  ui_game& hud_;
};

}  // namespace hud
}  // namespace game
