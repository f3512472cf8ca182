#pragma once
// The missile shop, panel 3 of the menu: a card per kind (picture, stock, lock), the selected
// kind's model in the menu's world with the camera gliding to it, its figures as bars, its
// description, its pack and price, the star lock and the buy button. The rules it shows (the
// lock, buying, the bars) are missile_shop's; a purchase is announced on the reward panel and
// followed by the menu's silent upload.
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/ui/graphics.hpp"
#include "game/data/missile_data.hpp"
#include "game/data/safe_calculator.hpp"
#include "game/menu/menu_view.hpp"
#include "game/menu/reward_unlock.hpp"

namespace game {

class menu_shop;

// A kind's card picture.
item_picture pic_card(const strct_missile_details& m);

// One card of the shop (`card_<id>`), made by the shop for `all_missiles[nm]`.
class btn_choose_item_shop final : public engine::component {
public:
  engine::ref<menu_shop> mymenu;
  int nm = 0;
  engine::ref<engine::ui_text> txt_count;
  engine::ref<engine::ui_image> bg;
  engine::ref<engine::object> pic;
  engine::ref<engine::object> lock_img;

  // The card's press: the shop shows this kind.
  void select_item();
};

// Where the camera stands to look at a kind's model.
struct camera_pose {
  glm::vec3 position{0.f};
  glm::quat rotation{1.f, 0.f, 0.f, 0.f};
};

class menu_shop final : public engine::component {
public:
  // The menu's screen; set by the menu before the shop is used.
  menu_view* view = nullptr;
  // The kinds in shop order, as the scene ships them (set before build); overlaid with the
  // stored catalogue figures at build and whenever the catalogue changes.
  std::vector<strct_missile_details> all_missiles;
  // The selected kind, an index in all_missiles; kept while the menu scene lives.
  int nm_missile = 0;

  // --- made by build ---
  engine::ref<engine::object> content_btn_item;
  engine::ref<engine::ui_text> txt_name_missile, txt_special_missile, txt_give_count_missile, txt_cost_missile;
  engine::ref<engine::ui_text> txt_money, txt_diamonds;
  engine::ref<engine::ui_image> missile_power_bar, missile_radius_bar, missile_speed_bar;
  engine::ref<engine::object> img_money, btn_lock, btn_buy, price_line;
  engine::ref<engine::ui_text> txt_lock, txt_not_for_money;
  engine::ref<engine::object> cam;
  // Each kind's model and camera pose in the menu's world, in all_missiles order.
  std::vector<engine::ref<engine::object>> models;
  std::vector<camera_pose> pos_cam;
  engine::ref<reward_unlock> reward_mngr;
  engine::task_handle court_cam;

  // Builds the shop inside `panel` (the menu's panel 3) and the showcase of models in the
  // world, for `camera` to glide over. Finds the reward panel on the same object unless given.
  void build(engine::object& panel, engine::ref<engine::object> camera);

  // Shows panel 3, rebuilds the cards, shows the selected kind and glides to it.
  void open_panel_item();
  // Back to the main panel, the camera gliding back to where it stood.
  void close_panel_item();
  // The catalogue changed the stored figures: the records are overlaid again, and an open shop
  // shows them.
  void missiles_changed();
  // Destroys and makes again every card under content_btn_item, stock and lock read afresh.
  void set_all_missile_btn_shop();
  // Shows all_missiles[nm_missile]: its model, the cards' colours, the glide, the texts.
  void show_missile();
  // The selected kind's name, bars, description, the totals, the price and the lock.
  void set_txt_missile();
  void set_txt_cost();
  void check_lock();
  // Starts the camera glide to the selected kind, stopping one that runs.
  void change_cam();
  // The buy button's: one pack of the selected kind for money.
  void buy();
  // The lock's: says how many stars the kind needs.
  void show_lock_text();

  bool shown() const;
  const strct_missile_details* selected() const;

private:
  void glide_to(const camera_pose& target);
  engine::task chngpos_cam(camera_pose target);
  engine::pref_store& prefs() const;
  profile checked_profile() const;
  void build_showcase();
  engine::ref<engine::object> panel_;
  camera_pose home_;  // where the camera stood when the shop was built
};

}  // namespace game
