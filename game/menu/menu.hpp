#pragma once
// The menu scene's one component, `menu`: its panels (sign-in, main, map, shop) and overlays
// (alert, update, ban, loading, reward), the money, star and name texts, the current-mission
// button and the hand-over to the battle behind the loading screen. The catalogue download and
// the account flows (`menu_sync`), the level map (`menu_map`), the shop (`menu_shop`) and the
// reward panel (`reward_unlock`) are parts on the same object that the menu wires and that reach
// the screen through `menu_view`.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/ui/controls.hpp"
#include "engine/ui/graphics.hpp"
#include "game/data/level_design.hpp"
#include "game/menu/menu_view.hpp"

namespace engine {
class pref_store;
}

namespace game {

class menu_sync;
class menu_map;
class menu_shop;
class reward_unlock;
class soundmngr;
class setting_mngr;

// The alert of a button whose feature a later version brings.
inline constexpr std::string_view txt_comes_later = "این بخش به‌زودی به بازی اضافه می‌شود";
// The start of the current-mission button's text; the mission's number follows it.
inline constexpr std::string_view txt_last_mission_prefix = "شروع عملیات -ماموریت:";
inline constexpr std::string_view txt_last_save_prefix = "تاریخ آخرین ذخیره ی بازی بر روی سرور: ";
// A start with no level design at all (none shipped, none cached).
inline constexpr std::string_view txt_no_levels = "هنوز مرحله‌ای دریافت نشده است";
inline constexpr std::string_view txt_store_failed = "صفحه‌ی فروشگاه باز نشد";

class menu final : public engine::component, public menu_view {
public:
  // --- set by the scene before the object wakes ---
  // The designs the scene ships with; a cached document of the right shape replaces them.
  std::vector<lvl_design> builtin_levels;
  // The two store pages of the game (settings).
  std::string store_address_a, store_address_b;
  // The scene's camera, which the shop glides to the kind it shows.
  engine::ref<engine::object> camera;
  // The menu theme's player (track 0), and the settings panel with its manager.
  engine::ref<soundmngr> snd_mngr;
  engine::ref<setting_mngr> settings;

  // --- the screen, made at wake ---
  std::vector<engine::ref<engine::object>> list_panels;  // by menu_panel index; 4, 5: none
  engine::ref<engine::ui_text> txtallmoneyearned, txtallgetdiamonds, txt_curent_name_pl_menu, txt_last_time_update;
  engine::ref<engine::object> panel_msg, btn_help, btn_retry;
  engine::ref<engine::ui_text> txt_msg_alert;
  engine::ref<engine::object> panel_update, panel_ban, panel_quest_login;
  engine::ref<engine::object> btn_singin, btn_get_code, btn_quest;
  engine::ref<engine::ui_image> pic_last_mission;
  engine::ref<engine::ui_text> txt_last_mission;
  engine::ref<engine::object> loadingscreen;
  engine::ref<engine::ui_image> loading_bar;
  // The canvases, from the bottom: the panels, the overlays, the reward panel, the loading screen.
  std::vector<engine::ref<engine::object>> canvases;

  // The level designs the menu shows and starts (the map reads them in place).
  std::vector<lvl_design> lvl_str;

  // --- the parts (components on the same object, found at wake) ---
  engine::ref<menu_sync> sync;
  engine::ref<menu_map> map;
  engine::ref<menu_shop> shop;
  engine::ref<reward_unlock> reward;

  // Wake: the screen kept awake, time scale 1, the cached designs, the screen built and handed
  // to the parts.
  void on_create() override;
  // Start: the catalogue downloads, the account state, the update check, the ban.
  void on_start() override;
  void on_destroy() override;

  // --- menu_view ---
  void show_panel(int index) override;
  void show_alert_msg(std::string_view text) override;
  void show_panel_update() override;
  void show_panel_ban() override;
  bool panel_ban_shown() const override;
  void toggle_guest_panel() override;
  void set_interactable(std::string_view button, bool on) override;
  std::string input_text(std::string_view input) const override;
  void set_txt_money() override;
  void set_txt_diamonds() override;
  void set_txt_pl_name() override;
  void set_txt_last_mission() override;
  void set_all_txtinlvl() override;
  void set_level_designs(std::vector<lvl_design> designs) override;
  void missiles_changed() override;
  void upload_profile() override;

  // --- buttons ---
  // Handed to the parts that own them.
  void show_panel_quest();
  void login_quest();
  void open_panel_lvl();
  void open_panel_item();
  // Plays the current mission ("myselectedlvl", clamped to the designs).
  void loadgamelevel();
  void close_panel_msg();
  // The alert's retry: the alert goes and the catalogue downloads start again.
  void retry_base_data();
  void close_panel_update();
  // Ends the run; the program flushes the profile as it winds down.
  void quit_game();
  void updategamebazar();
  void updategamemyket();
  void open_settings();
  // A feature of a later version: says so.
  void show_later_feature();

  // The account state at start: panel 1 for a signed-up player, else panel 0 (and for a
  // profile with no account at all, the first slot layout and the first-play reset).
  void initilize_setting();
  // Starts `level` (clamped) behind the loading screen, unless its design cannot be played (an
  // alert says why) or a load already runs. Writes and flushes "myselectedlvl" first.
  bool start_level(int level);
  bool loading() const { return loading_; }
  // The scene load under way, null before one starts (a test may hold its activation back).
  engine::scene_load* scene_loading() const { return load_.get(); }
  // The loading task: the loading screen, then the scene by build index, the bar following the
  // load's progress.
  engine::task loadingprp(int scene);

  // The panel shown, -1 before any.
  int shown_panel() const { return shown_panel_; }
  // The design index the current-mission button shows and plays.
  int current_mission() const;

private:
  engine::pref_store& prefs() const;
  void flush();
  void find_parts();
  void build_screen();
  void wire_parts();
  void play_music();
  bool open_store(const std::string& address);
  engine::object* element(std::string_view name) const;

  bool loading_ = false;
  std::shared_ptr<engine::scene_load> load_;
  int shown_panel_ = -1;
};

// Builds the menu's canvases, panels and overlays into `m`'s element fields, each button bound
// to its operation. Needs the UI system; the elements stay null without it.
void build_menu_screen(menu& m);
// Shows or hides `o`, and when that changes emits `panel` with its name.
void show_menu_panel(const engine::ref<engine::object>& o, bool on);

}  // namespace game
