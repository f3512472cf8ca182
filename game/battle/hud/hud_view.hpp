#pragma once
// The HUD's screen: what the player sees of the battle, laid out for a phone held in landscape
// at the 1920x1080 reference (height matched, so 1280x720 shows the same layout smaller).
// Persian throughout, read from the right. Every object a scenario taps has a fixed name.
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/render/image.hpp"
#include "engine/ui/graphics.hpp"
#include "game/data/missile_data.hpp"

namespace engine {
class ui_system;
}

namespace game {
class marzmanager;
}

namespace game::hud {

// The objects the HUD fills and shows; all under its own canvases.
struct hud_view {
  // The match bar. The counters' values stand alone in their elements (the words that name
  // them are labels of their own beside them).
  engine::ref<engine::ui_image> naft;  // the fuel bar's fill
  engine::ref<engine::ui_text> txt_money, txt_time, txt_marz, txt_level;
  engine::ref<engine::ui_image> marzbar;  // the border bar, in the border's colour
  engine::ref<engine::object> rampage_banner;
  engine::ref<engine::ui_text> txt_msg_missile;
  engine::ref<engine::object> msg_line;  // the message line's dark strip, shown with it
  engine::ref<engine::object> btn_pause, btnvic;
  // Panels.
  engine::ref<engine::object> panel_choose_missile, content_btn_choose_missile, content_slots;
  engine::ref<engine::object> panel_new_enemy, pic_new_enemy;
  engine::ref<engine::ui_text> name_new_enemy, ability_new_enemy, dificulty_new_enemy;
  engine::ref<engine::object> content_enemy_come;
  engine::ref<engine::object> panel_hint, img_enemy;
  std::vector<engine::ref<engine::object>> hints;  // by index 0..7
  engine::ref<engine::object> panel_pause;
  engine::ref<engine::object> panel_win_loose, panel_win, panel_loose;
  std::vector<engine::ref<engine::object>> diamonds;  // the three stars of the win panel
  engine::ref<engine::ui_text> txt_win_money, txt_loose_money;
  engine::ref<engine::object> btn_next;
  engine::ref<engine::object> obj_new_item, content_new_item;
  engine::ref<engine::object> loadingscreen;
  engine::ref<engine::ui_image> loading_percent_bar;
};

// What a button does when clicked; the view binds them by name.
struct hud_actions {
  std::function<void()> close_choose_missile, close_hint, close_new_enemy, pause_game;
  std::function<void()> restart_lvl, gotonext, backtomenu;
  std::function<void()> open_settings;  // the pause panel's settings button
};

// Builds the canvases and every panel (hidden but the match bar).
hud_view build_hud_view(engine::ui_system& ui, const hud_actions& actions);

// Moves the launchers' cancel zone into the strip of sky above the far end of the field, between
// the counters: nothing stands or can be aimed at there, whatever the window's shape and however
// the idle camera sways.
void place_cancel_zone(engine::object& zone);

// Each frame: the border bar takes the border's colour (and goes with a border switched off or
// absent); the rampage banner shows while the timer's banner object does.
void follow_battle(hud_view& v, const marzmanager* border, const engine::object* rampage_obj);

// The hint panel's height to what it shows: with the marked enemy's picture or without.
void fit_hint_panel(hud_view& v);

// One choice card for `r` under the card list, at position `index`: a picture, the name, the
// stock, the chosen mark and the lock with its text. Named "card_" + the missile id.
engine::object& make_card(engine::object& content, size_t index, const strct_missile_details& r);
// A card that cannot be used as it is: `empty` (no stock) dims it and shows its 0 plainly;
// `land_torpedo` (a sea-only kind on a land level) writes so across it, as "txt_sea_only".
void look_unusable(engine::object& card, bool empty, bool land_torpedo);
// One slot of the slot map strip: the chosen kind's picture and name, or an empty frame.
void make_slot(engine::object& content, int slot, const strct_missile_details* r);
// One enemy to come: its picture (grey when the kind has no description) and its name.
void make_enemy_item(engine::object& content, const std::string& name, bool known);
// One card of the new-missile notice.
void make_new_item(engine::object& content, const strct_missile_details& r);

// The colour of a kind's card picture.
glm::vec4 card_colour(const strct_missile_details& r);

// A five-pointed star, one point up, white with its coverage as alpha (edges smoothed), on a
// transparent square of `size` pixels: the match end's stars, tinted by their image colour.
engine::image star_image(int size);

// Null-safe setters for elements that may be gone.
void set_text(const engine::ref<engine::ui_text>& t, const std::string& s);
void show(const engine::ref<engine::object>& o, bool on);
// A panel shown or hidden by the match flow: a change emits "panel" with `name`.
void show_panel(const engine::ref<engine::object>& panel, bool on, const char* name);

// Removes every child of `o` (at the end of the frame).
void clear_children(engine::object& o);

}  // namespace game::hud
