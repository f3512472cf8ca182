#pragma once
// What the menu's parts (the catalogue download, the account and sync flows, the shop) ask of
// the menu's screen. The menu component implements it; each display refresh reads the profile
// when it is called, so the screen follows whatever a flow last wrote. Tests give a recording
// stand-in.
#include <string>
#include <string_view>
#include <vector>

#include "game/data/level_design.hpp"

namespace game {

// The panels of `list_panels` by index; exactly one is shown at a time.
enum menu_panel : int { panel_sign_in = 0, panel_main = 1, panel_map = 2, panel_shop = 3, panel_leaderboard = 6,
                        panel_change_name = 7 };

class menu_view {
public:
  virtual ~menu_view() = default;

  virtual void show_panel(int index) = 0;
  virtual void show_alert_msg(std::string_view text) = 0;
  virtual void show_panel_update() = 0;
  // Shows `panel_ban` (the flag and the upload are the sync's business).
  virtual void show_panel_ban() = 0;
  virtual bool panel_ban_shown() const = 0;
  // The guest panel `panel_quest_login`: shown if hidden, hidden if shown.
  virtual void toggle_guest_panel() = 0;
  // A button by its element name ("btn_singin", "btn_quest_login", "btn_quest", ...).
  virtual void set_interactable(std::string_view button, bool on) = 0;
  // An input's text by its element name ("inp_quest_name").
  virtual std::string input_text(std::string_view input) const = 0;

  virtual void set_txt_money() = 0;
  virtual void set_txt_diamonds() = 0;
  virtual void set_txt_pl_name() = 0;
  virtual void set_txt_last_mission() = 0;
  // The level map's opening page, indicator and buttons (refilled only while the map is shown).
  virtual void set_all_txtinlvl() = 0;

  // A new level design list for the menu's level store (already cleaned of empty entries); the
  // map, its indicator and the current mission follow it.
  virtual void set_level_designs(std::vector<lvl_design> designs) = 0;
  // The missile catalogue changed the profile: the menu's missile records are overlaid again.
  virtual void missiles_changed() = 0;
  // The silent menu-start upload, sent only when the profile has an account (guest or signed up).
  virtual void upload_profile() = 0;
};

}  // namespace game
