#pragma once
// The battle HUD and the match flow: before the match the missile choice (cards and slot map),
// the new enemy, the enemies to come and the mode's hint; during it the launcher bar, the fuel,
// the money, the timer, the border counter, the message line, pause and the network probe; at
// its end the win and lose menus and the ways out. `ui_game` holds the match's state, starts
// and runs the match itself, and owns a part for each of the other concerns, whose operations
// it offers under their own names: the screen (`hud::hud_view`, hud_view.hpp), the panels
// before the match (`hud::missile_choice`, hud_choice.hpp), the match end
// (`hud::match_end`, hud_match_end.hpp) and the network probe (`online::network_probe`).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "game/battle/hud/hud_choice.hpp"
#include "game/battle/hud/hud_match_end.hpp"
#include "game/battle/hud/hud_view.hpp"
#include "game/battle/level/battle_hud.hpp"
#include "game/data/slot_map.hpp"
#include "game/online/net_probe.hpp"

namespace game {

class launcher_bar;
class setting_mngr;
class timemanager;

// What the HUD asks of the modules above it, set by the scene that makes it: the sound
// manager's music and jingles, the abilities' part of the launcher bar, the interstitial advert
// and the profile upload. Each may stay unset.
struct hud_hooks {
  std::function<void(const std::string& track)> play_level_music;
  std::function<void()> play_win, play_lose;
  std::function<void(launcher_bar&)> launcher_bar_built;  // right after the HUD makes its bar
  std::function<void()> show_interstitial;                // the advert request
  std::function<void()> updating;                         // the profile upload after a match
};

class ui_game : public battle_hud {
public:
  hud::slot_map selected_item;
  float maxnaft = 0;
  float naftdouble = 1.f;
  bool net_connected = false;
  std::vector<std::string> music;  // the battlefield's tracks, by the level's nm_track_snd
  std::string probe_address;       // the first probe request; empty: straight to the server
  std::string server_base;         // the game server's base address (ends in "/")
  std::string sckey;
  hud_hooks hooks;
  engine::ref<timemanager> mytime_mngr;
  engine::ref<setting_mngr> settings;  // opened from the pause panel; none: the button does nothing
  engine::ref<launcher_bar> bar;
  hud::hud_view view;

  // The fuel lives with the launcher bar, which the launchers spend it from.
  float naftcount() const;
  void set_naftcount(float v);

  void on_start() override;
  void on_update() override;

  // Start.
  void set_variable();
  void open_panel_choose_missile() { choice_.open_panel_choose_missile(); }
  // Choice panel and launcher bar.
  void get_all_item_card() { choice_.get_all_item_card(); }
  void show_item() { choice_.show_item(); }
  void choose_item(int32_t nm) { choice_.choose_item(nm); }
  bool is_count_validate() const { return choice_.is_count_validate(); }
  void setslotmooshak(bool sea_mode) { choice_.setslotmooshak(sea_mode); }
  void create_btn_slot_missile(int32_t nm, bool sea_mode) { choice_.create_btn_slot_missile(nm, sea_mode); }
  void remove_all_slot_missile() { choice_.remove_all_slot_missile(); }
  bool is_locked(int32_t nm) const { return choice_.is_locked(nm); }
  // Leaving the panels.
  void close_choose_missile() { choice_.close_choose_missile(); }
  void show_hint() { choice_.show_hint(); }
  void close_hint() { choice_.close_hint(); }
  void show_new_enemy() { choice_.show_new_enemy(); }
  void close_new_enemy() { choice_.close_new_enemy(); }
  void show_enemy_come() { choice_.show_enemy_come(); }
  // During the match.
  void update_naft(double dt);
  void chk_naft_dobule();
  void chknet();
  void show_msg_missile_end(const std::string& text) override;
  void pause_game();
  bool IsPointerOverSpecificUI() const;
  void show_banner();
  // The system pauses the game (the app goes to the background) or it quits: keep what was
  // written.
  void on_application_pause(bool paused) override;
  void on_application_quit() override;
  // Match end.
  void openwinmenu() override { end_.openwinmenu(); }
  void openlosemenu() override { end_.openlosemenu(); }
  void uptdata() { end_.uptdata(); }
  void chk_new_item() { end_.chk_new_item(); }
  void restart_lvl() { end_.restart_lvl(); }
  void gotonext() { end_.gotonext(); }
  void backtomenu() { end_.backtomenu(); }
  void loadgamelevel(int nmlvl, int nmsetting) { end_.loadgamelevel(nmlvl, nmsetting); }

  bool probe_in_flight() const { return probe_.in_flight(); }

private:
  engine::task show_msg_missile_ienum(std::string text);
  bool start_level();
  void wire_displays();
  void ensure_first_play();
  void load_probe_addresses();
  hud::hud_actions actions();
  void open_settings_over_pause();
  void follow_settings();
  bool settings_over_pause_ = false;  // the pause panel waits hidden behind the open settings
  engine::task_handle msg_task_;
  hud::missile_choice choice_{*this};
  hud::match_end end_{*this};
  online::network_probe probe_;
};

}  // namespace game
