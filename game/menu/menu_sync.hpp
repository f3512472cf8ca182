#pragma once
// The menu's traffic with the game server: the three catalogue downloads and their cache, the
// guest way in (account check, account creation, the profile download that ends it), the
// menu-start upload, the ban panel and the update check. It lives on the menu's object and
// reaches the screen only through `menu_view`; the menu forwards its own operations of the
// same names here.
//
// Set before the object starts: `view`, and `connect(...)` with the online settings and the
// device facts. The profile system and the web system are found in the world when not given.
// Without a server connected every request fails at once, as it would against no server.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/object.hpp"
#include "engine/core/task.hpp"
#include "engine/net/web_system.hpp"
#include "engine/platform/platform.hpp"
#include "engine/prefs/profile_system.hpp"
#include "game/menu/menu_view.hpp"
#include "game/online/online_settings.hpp"
#include "game/online/profile_wire.hpp"
#include "game/online/server_requests.hpp"

namespace game {

// What the flows tell the player, word for word.
namespace sync_texts {
inline constexpr std::string_view data_missing =
    "هنوز داده های اولیه دریافت نشده اند. اگر از اتصال به اینترنت مطمئن هستید چند ثانیه بعد دوباره تلاش کنید";
inline constexpr std::string_view invalid_name = "نام غیر مجاز!";
inline constexpr std::string_view completing = "در حال تکمیل ثبت نام...";
inline constexpr std::string_view no_server = "خطا در برقراری ارتباط با سرور";
inline constexpr std::string_view unknown_error = "خطای ناشناخته!";
inline constexpr std::string_view creating_account = "در حال ساخت حساب کاربری...";
inline constexpr std::string_view receiving_data = "در حال دریافت داده های کاربری...";
inline constexpr std::string_view invalid_data = "خطا در اعتبار سنجی داده ها";
inline constexpr std::string_view data_received = "دریافت اطلاعات با موفقیت انجام شد";
}  // namespace sync_texts

// The elements the flows read and lock: the guest panel's name input and confirm button, and
// the sign-in button of the other ways in.
namespace sync_elements {
inline constexpr std::string_view btn_quest_login = "btn_quest_login";
inline constexpr std::string_view btn_singin = "btn_singin";
inline constexpr std::string_view inp_quest_name = "inp_quest_name";
}  // namespace sync_elements

class menu_sync final : public engine::component {
public:
  menu_view* view = nullptr;
  // Found in the world when left empty.
  engine::profile_system* profiles = nullptr;
  engine::web_system* web = nullptr;

  // Where the server is and who this device is; a device id in the settings (tests, bots)
  // stands in for the platform's.
  void connect(const online::online_settings& settings, engine::platform::device_facts device);
  const engine::platform::device_facts& device() const { return device_; }

  // --- the catalogues ---
  // The missile, enemy and level tasks, in that order, in this frame. A task of the same
  // document still running is left to finish instead of being started twice.
  void get_base_data();
  void get_data_missile();
  void get_data_enemy();
  void get_data_game_lvl();
  bool chk_first_data_avaible() const;
  bool chk_first_data_enemy_avaible() const;
  bool chk_first_data_game_lvl_avaible() const;
  bool chk_all_data_recived() const;

  // --- the guest way in ---
  void show_panel_quest();
  void login_quest();
  engine::task signin_quest_enum();
  // Creates the account from the device's profile under the pending identity, then downloads it.
  engine::task crt_user_enum(bool is_quest);
  // Downloads the pending identity's profile over the device's and ends the sign-in.
  engine::task get_data_pl_enum(bool is_quest);
  // A downloaded star map: every member named by a level number (0, 1, ...) whose value is a
  // star count 0..3 is written, whatever the other members are.
  void set_star_from_sv(std::string_view text);
  // The last star map downloaded, level -> stars.
  const std::map<int, int>& lvl_diamond() const { return lvl_diamond_; }

  // --- the sync of the menu's start ---
  void chknetfirst();
  engine::task chknetfirst_enum();
  // After a purchase: the same upload, sent only for an account (guest or signed up).
  void upload_if_account();
  void show_ban_panel();
  void chkupdateavaible();
  engine::task uptavaible();

private:
  engine::task missile_task();
  engine::task enemy_task();
  engine::task level_task();
  engine::task upload_enum();
  void write_record(const online::data_pl& r, bool is_quest);

  engine::profile_system& profile() const;
  engine::pref_store& prefs() const { return profile().store(); }
  bool flush() const { return profile().flush(); }
  // Nothing without a web system: the flows read that as a failed request.
  std::shared_ptr<engine::web_request> send(const online::server_request& r) const;
  void unlock(bool is_quest) const;
  void log_error(const std::string& text) const;

  online::server_requests requests_{online::online_settings{}};
  engine::platform::device_facts device_;
  engine::task_handle missile_run_, enemy_run_, level_run_, guest_run_;
  std::map<int, int> lvl_diamond_;
};

}  // namespace game
