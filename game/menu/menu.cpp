/*
 * Runs the menu scene from waking to the start of a battle. Waking loads the level designs, finds
 * the parts, builds the screen and then connects the parts, and each step uses what earlier ones
 * made. After that the parts change the screen through the view methods, while button presses go
 * to the part that owns them or to the level start. Two things are shared: the design list, which
 * the map reads in place, and the profile, which the text setters read afresh at each call.
 */
#include "game/menu/menu.hpp"

#include "engine/platform/platform.hpp"
#include "engine/prefs/profile_system.hpp"
#include "engine/ui/rect_transform.hpp"
#include "game/data/catalogue.hpp"
#include "game/data/first_play.hpp"
#include "game/data/profile_keys.hpp"
#include "game/menu/menu_map.hpp"
#include "game/menu/menu_shop.hpp"
#include "game/menu/menu_sync.hpp"
#include "game/menu/missile_shop.hpp"
#include "game/menu/reward_unlock.hpp"
#include "game/settings/setting_mngr.hpp"
#include "game/settings/soundmngr.hpp"

namespace game {

// The profile system is used unchecked, so the world must have one before the menu wakes.
engine::pref_store& menu::prefs() const { return owner_world().find_system<engine::profile_system>()->store(); }

void menu::flush() { owner_world().find_system<engine::profile_system>()->flush(); }

void menu::on_create() {
  engine::world& w = owner_world();
  if (auto* p = w.find_system<engine::platform::platform_system>()) p->keep_awake(true);
  w.clock().set_time_scale(1);
  // The designs must be in place before build_screen, which hands the map a pointer to this list
  // and writes the mission text from it.
  lvl_str = load_level_cache(prefs(), builtin_levels);
  clean_spawn_lists(lvl_str);
  find_parts();
  build_screen();
  wire_parts();
}

void menu::on_start() {
  if (auto* s = sync.get()) s->get_base_data();
  initilize_setting();
  if (auto* s = sync.get()) s->chkupdateavaible();
  if (prefs().get_int(keys::ban) == 1)
    if (auto* s = sync.get()) s->show_ban_panel();
  play_music();
}

void menu::on_destroy() {
  // Gives up the hold on the screen taken in on_create.
  if (auto* p = owner_world().find_system<engine::platform::platform_system>()) p->keep_awake(false);
}

void menu::find_parts() {
  engine::object& o = owner();
  // Parts are optional: a missing one leaves its handle null, and the methods below then skip the
  // call.
  if (auto* s = o.get<menu_sync>()) sync = s->handle<menu_sync>();
  if (auto* m = o.get<menu_map>()) map = m->handle<menu_map>();
  if (auto* s = o.get<menu_shop>()) shop = s->handle<menu_shop>();
  if (auto* r = o.get<reward_unlock>()) reward = r->handle<reward_unlock>();
}

void menu::build_screen() {
  // This has to come first: it fills list_panels and canvases, where the parts below find their
  // place, and the text handles that the setters at the end write to.
  build_menu_screen(*this);
  auto panel = [this](int i) -> engine::object* {
    return size_t(i) < list_panels.size() ? list_panels[size_t(i)].get() : nullptr;
  };
  if (auto* m = map.get())
    if (auto* p = panel(panel_map)) m->build(*p, &lvl_str);
  if (auto* s = shop.get())
    if (auto* p = panel(panel_shop)) s->build(*p, camera);
  if (auto* r = reward.get(); r && canvases.size() > 2)
    if (auto* c = canvases[2].get()) r->build(*c);
  set_txt_money();
  set_txt_diamonds();
  set_txt_pl_name();
  set_txt_last_mission();
}

void menu::wire_parts() {
  if (auto* s = sync.get()) s->view = this;
  if (auto* m = map.get()) {
    m->view = this;
    // The callback holds a handle instead of `this`, so a call after the menu has gone does
    // nothing.
    engine::ref<menu> self = handle<menu>();
    m->start_level = [self](int level) {
      if (auto* me = self.get()) me->start_level(level);
    };
  }
  if (auto* s = shop.get()) s->view = this;
}

void menu::play_music() {
  if (auto* s = snd_mngr.get()) s->set_lvl_snd(0);
}

void menu::initilize_setting() {
  auto& p = prefs();
  // Three cases follow: a signed-up player goes to the main panel, a profile with the `quest` flag
  // stays on the sign-in panel with its data kept, and a profile with neither flag is reset for a
  // first play.
  if (p.get_int(keys::singup) == 1) {
    if (auto* s = sync.get()) s->chknetfirst();
    show_panel(panel_main);
    return;
  }
  show_panel(panel_sign_in);
  for (auto name : {"btn_get_code", "btn_singin", "btn_quest"}) set_interactable(name, true);
  if (p.get_int(keys::quest) == 1) {
    if (auto* s = sync.get()) s->chknetfirst();
    set_txt_money();
    set_txt_diamonds();
    return;
  }
  // No account yet: panel 0 offers no way to play without one, so the reset loses nothing.
  set_first_item(p);
  setsettingforfirstplay(p, [this] { set_txt_last_mission(); });
  // build_screen wrote these texts before the reset, so they are read again here.
  set_txt_money();
  set_txt_diamonds();
}

// --- menu_view ---

void show_menu_panel(const engine::ref<engine::object>& o, bool on) {
  auto* p = o.get();
  // Leaving when nothing would change keeps repeated calls from emitting a second `panel` event.
  if (!p || p->active_self() == on) return;
  p->set_active(on);
  p->owner_world().events().emit("panel", {{"name", p->name}, {"shown", on}});
}

void menu::show_panel(int index) {
  // The other panels are hidden before the index is checked, so an index with no panel leaves none
  // of them showing.
  for (size_t i = 0; i < list_panels.size(); ++i)
    if (int(i) != index) show_menu_panel(list_panels[i], false);
  if (index >= 0 && size_t(index) < list_panels.size() && list_panels[size_t(index)]) {
    show_menu_panel(list_panels[size_t(index)], true);
    shown_panel_ = index;
  } else {
    owner_world().log().warning("menu: no panel " + std::to_string(index));
  }
}

void menu::show_alert_msg(std::string_view text) {
  if (auto* t = txt_msg_alert.get()) t->text = std::string(text);
  show_menu_panel(panel_msg, true);
  // Sent even when the panel is already open, so a new text over an old alert is still reported.
  owner_world().events().emit("alert", {{"text", std::string(text)}});
}

void menu::close_panel_msg() {
  show_menu_panel(panel_msg, false);
  // The two extra buttons are hidden as well, so they are not left on for the next alert.
  show_menu_panel(btn_help, false);
  show_menu_panel(btn_retry, false);
}

void menu::retry_base_data() {
  close_panel_msg();
  if (auto* s = sync.get()) s->get_base_data();
}

void menu::show_panel_update() { show_menu_panel(panel_update, true); }

void menu::close_panel_update() { show_menu_panel(panel_update, false); }

void menu::show_panel_ban() { show_menu_panel(panel_ban, true); }

bool menu::panel_ban_shown() const {
  auto* p = panel_ban.get();
  return p && p->active_self();
}

void menu::toggle_guest_panel() {
  auto* p = panel_quest_login.get();
  if (p) show_menu_panel(panel_quest_login, !p->active_self());
}

engine::object* menu::element(std::string_view name) const {
  // Canvases are searched from the bottom and the first match wins, so a name used on two canvases
  // finds the lower one.
  for (const auto& c : canvases)
    if (auto* root = c.get()) {
      if (root->name == name) return root;
      if (auto* o = root->find_child(name)) return o;
    }
  return nullptr;
}

void menu::set_interactable(std::string_view name, bool on) {
  engine::object* o = element(name);
  auto* s = o ? o->get<engine::selectable>() : nullptr;
  if (s)
    s->interactable = on;
  else
    owner_world().log().warning("menu: no control " + std::string(name));
}

std::string menu::input_text(std::string_view name) const {
  engine::object* o = element(name);
  auto* f = o ? o->get<engine::input_field>() : nullptr;
  // A missing field gives the same empty string as a field left blank.
  return f ? f->value() : std::string();
}

void menu::set_txt_money() {
  if (auto* t = txtallmoneyearned.get()) t->text = std::to_string(prefs().get_int(keys::money));
}

void menu::set_txt_diamonds() {
  if (auto* t = txtallgetdiamonds.get()) t->text = std::to_string(prefs().get_int(keys::all_diamonds));
}

void menu::set_txt_pl_name() {
  if (auto* t = txt_curent_name_pl_menu.get()) t->text = prefs().get_string(keys::name);
  if (auto* t = txt_last_time_update.get())
    t->text = std::string(txt_last_save_prefix) + prefs().get_string(keys::last_time_update);
}

// The stored value is not changed: with 10 designs a stored 12 reads as 9, and with no designs the
// result is 0.
int menu::current_mission() const { return clamp_level(prefs().get_int(keys::myselectedlvl), lvl_str.size()); }

void menu::set_txt_last_mission() {
  const int level = current_mission();
  // With no designs the index is 0 but has nothing behind it, so the list must not be read.
  if (auto* pic = pic_last_mission.get())
    pic->color = lvl_str.empty() ? neutral_ground_color : ground_picture(lvl_str[size_t(level)].nm_ground);
  if (auto* t = txt_last_mission.get()) t->text = std::string(txt_last_mission_prefix) + std::to_string(level + 1);
}

void menu::set_all_txtinlvl() {
  // A hidden map can be skipped because open_panel_lvl refreshes it on opening.
  if (auto* m = map.get(); m && m->shown()) m->set_all_txtinlvl();
}

void menu::set_level_designs(std::vector<lvl_design> designs) {
  // Assigning into the same vector keeps the map's pointer to it valid. The map and the mission
  // button are then redrawn from the new designs.
  lvl_str = std::move(designs);
  set_all_txtinlvl();
  set_txt_last_mission();
}

void menu::missiles_changed() {
  if (auto* s = shop.get()) s->missiles_changed();
}

void menu::upload_profile() {
  if (auto* s = sync.get()) s->upload_if_account();
}

// --- buttons ---

void menu::show_panel_quest() {
  if (auto* s = sync.get()) s->show_panel_quest();
}

void menu::login_quest() {
  if (auto* s = sync.get()) s->login_quest();
}

void menu::open_panel_lvl() {
  if (auto* m = map.get()) m->open_panel_lvl();
}

void menu::open_panel_item() {
  if (auto* s = shop.get()) s->open_panel_item();
}

void menu::loadgamelevel() { start_level(prefs().get_int(keys::myselectedlvl)); }

bool menu::start_level(int level) {
  if (loading_) return false;
  if (lvl_str.empty()) {
    show_alert_msg(txt_no_levels);
    return false;
  }
  const int chosen = clamp_level(level, lvl_str.size());
  std::string refusal;
  if (!level_playable(lvl_str[size_t(chosen)], refusal)) {
    show_alert_msg(refusal);
    return false;
  }
  // Written only once the level is known to be playable, so a refused one leaves the stored choice
  // alone, and flushed before the scene starts to change.
  prefs().set_int(keys::myselectedlvl, chosen);
  flush();
  set_txt_last_mission();
  start_task(loadingprp(engine::scene_manager::battle), "loadingprp");
  // loadingprp sets loading_ before its first wait and leaves it false when the scene is missing.
  // The result therefore tells whether a load began, provided start_task runs the task up to that
  // wait before returning.
  return loading_;
}

void menu::quit_game() { owner_world().request_quit(); }

bool menu::open_store(const std::string& address) {
  auto* p = owner_world().find_system<engine::platform::platform_system>();
  // No platform system, an empty address and a failed open all end in the same warning and alert.
  if (p && !address.empty() && p->open_address(address)) return true;
  owner_world().log().warning("menu: the store page could not be opened");
  show_alert_msg(txt_store_failed);
  return false;
}

void menu::updategamebazar() { open_store(store_address_a); }

void menu::updategamemyket() { open_store(store_address_b); }

void menu::open_settings() {
  if (auto* s = settings.get()) s->open_panel_setting();
}

void menu::show_later_feature() { show_alert_msg(txt_comes_later); }

}  // namespace game
