#pragma once
// The battle HUD and the match flow: before the match the missile choice (cards and slot map),
// the new enemy, the enemies to come and the mode's hint; during it the launcher bar, the fuel,
// the money, the timer, the border counter, the message line, pause and the network probe; at
// its end the win and lose menus and the ways out. The work is split into parts, each in its
// own files: the view (hud_view_*.cpp), the choice (ui_game_choice.cpp), the match start and
// run (ui_game.cpp), the probe (ui_game_net.cpp) and the match end (ui_game_end.cpp).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "game/battle/level/battle_hud.hpp"
#include "game/battle/hud/hud_view.hpp"
#include "game/data/slot_map.hpp"

namespace game {

class launcher_bar;
class timemanager;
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

// What the HUD asks of the rest of the game that is not built yet: the sound manager, the
// interstitial advert and the profile upload. Each may stay unset.
struct hud_hooks {
  std::function<void(const std::string& track)> play_level_music;
  std::function<void()> play_win, play_lose;
  std::function<void()> show_interstitial;  // the advert request
  std::function<void()> updating;           // the profile upload after a match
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
  engine::ref<launcher_bar> bar;
  hud::hud_view view;

  // The fuel lives with the launcher bar, which the launchers spend it from.
  float naftcount() const;
  void set_naftcount(float v);

  void on_start() override;
  void on_update() override;

  // Start.
  void set_variable();
  void open_panel_choose_missile();
  // Choice panel and launcher bar.
  void get_all_item_card();
  void show_item();
  void choose_item(int32_t nm);
  bool is_count_validate() const;
  void setslotmooshak(bool sea_mode);
  void create_btn_slot_missile(int32_t nm, bool sea_mode);
  void remove_all_slot_missile();
  bool is_locked(int32_t nm) const;
  // Leaving the panels.
  void close_choose_missile();
  void show_hint();
  void close_hint();
  void show_new_enemy();
  void close_new_enemy();
  void show_enemy_come();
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
  void openwinmenu() override;
  void openlosemenu() override;
  void uptdata();
  void chk_new_item();
  void restart_lvl();
  void gotonext();
  void backtomenu();
  void loadgamelevel(int nmlvl, int nmsetting);

  bool probe_in_flight() const { return probe_in_flight_; }

private:
  engine::task show_msg_missile_ienum(std::string text);
  engine::task chknet_ienum();
  engine::task loadingprp(int numlvl);
  bool start_level();
  void wire_displays();
  void ensure_first_play();
  void load_probe_addresses();
  void emit_end(const char* result, int32_t stars);
  int level_count() const;
  void show_panel(const engine::ref<engine::object>& panel, bool on, const char* name);
  engine::task_handle msg_task_;
  bool probe_in_flight_ = false;
};

}  // namespace game
