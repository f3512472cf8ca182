/*
 * Carries a match from scene start into play and reacts to the player while it runs. on_start
 * builds the screen, lets the level director in `ai` set the level up, makes the launcher bar and
 * then opens the missile choice. game_pause is raised during that setup and holds the fuel still
 * until close_hint lowers it. After that on_update refills the fuel, while a repeating probe
 * writes net_connected, which picks the refill rate for the following frames.
 */
#include "game/battle/hud/ui_game.hpp"

#include "engine/audio/audio_system.hpp"
#include "engine/prefs/pref_store.hpp"
#include "engine/ui/ui_system.hpp"
#include "game/battle/field/battlefield_layout.hpp"
#include "game/battle/hud/hud_tunables.hpp"
#include "game/battle/launch/launcher_bar.hpp"
#include "game/battle/launch/launcher_factory.hpp"
#include "game/battle/launch/mooshaki_spawner.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/level/marzmanager.hpp"
#include "game/battle/level/timemanager.hpp"
#include "game/data/first_play.hpp"
#include "game/data/profile_keys.hpp"
#include "game/data/safe_calculator.hpp"
#include "game/online/online_settings.hpp"
#include "game/settings/setting_mngr.hpp"

namespace game {

using hud::set_text;
using hud::show;
using hud::show_panel;

float ui_game::naftcount() const {
  auto* b = bar.get();
  return b ? b->naftcount : 0.f;
}

// Without a bar the value is dropped and naftcount() reads 0, so fuel can be set only once `bar`
// points to a live launcher bar.
void ui_game::set_naftcount(float v) {
  if (auto* b = bar.get()) b->naftcount = v;
}

// A battle started without the menu before it (a test, `separ --battle`) has never had the
// first-play values the checked operations need; the menu writes them on every start.
// The level chosen for this battle stays chosen.
void ui_game::ensure_first_play() {
  if (prefs().get_int(keys::firstplay) == 1) return;
  const int32_t selected = prefs().get_int(keys::myselectedlvl);
  setsettingforfirstplay(prefs());
  prefs().set_int(keys::myselectedlvl, selected);
}

// Needs the first-play values, so start_level calls ensure_first_play before it. The rate chosen
// here lasts until the first unpaused update, when chk_naft_dobule replaces it.
void ui_game::set_variable() {
  auto& p = prefs();
  safe_calculator::SetSecureInt(p, keys::tmpmoney, 0);
  lvl = p.get_int(keys::myselectedlvl);
  naftdouble = lvl < hud_tune::late_level_from ? hud_tune::rate_normal : hud_tune::rate_late_levels;
  scormngr.updatetxt(p);
}

// On false, on_start stops with no launcher bar, missile choice or probe. If the director refuses
// the level, game_pause also stays true, so the fuel never moves.
bool ui_game::start_level() {
  auto* director = ai.get();
  if (!director) return false;
  lvl = prefs().get_int(keys::myselectedlvl);
  game_pause = true;
  if (!director->initilizelvl()) {
    // Nothing of the profile changes: the level simply cannot be played.
    if (owner_world().scenes().has_scene(engine::scene_manager::menu))
      owner_world().scenes().load(engine::scene_manager::menu);
    return false;
  }
  ensure_first_play();
  set_variable();
  const lvl_design* d = director->design();
  // A track number that is negative or past the end of the list leaves level_music as it was.
  // close_hint later passes level_music to the play_level_music hook.
  if (d->nm_track_snd >= 0 && size_t(d->nm_track_snd) < music.size()) level_music = music[size_t(d->nm_track_snd)];
  return true;
}

void ui_game::wire_displays() {
  // The counters show what the money, the timer and the border write, as they write it.
  auto money = view.txt_money;
  scormngr.txt_money = [money](const std::string& s) { set_text(money, s); };
  // set_variable already called updatetxt, but before txt_money was connected, so the amount is
  // sent again to reach the screen.
  scormngr.updatetxt(prefs());
  // Levels count from 0 in the profile and from 1 on screen: lvl 0 is shown as 1.
  set_text(view.txt_level, "مرحله‌ی " + std::to_string(lvl + 1));
  auto time_text = view.txt_time;
  if (auto* t = mytime_mngr.get()) t->show_time = [time_text](const std::string& s) { set_text(time_text, s); };
  // The timer starts only in close_hint, so the level's full time is written here for the panels
  // before the match.
  if (auto* d = ai.get(); d && d->design()) set_text(time_text, clock_text(d->design()->game_time));
  auto* d = ai.get();
  if (auto* m = d ? d->marz_mngr.get() : nullptr) {
    auto marz = view.txt_marz;
    m->txtmande = [marz](const std::string& s) { set_text(marz, s); };
    set_text(marz, std::to_string(m->maxenemycount));
  }
}

// The probe asks the configured public page first (by default our own site), then the server.
void ui_game::load_probe_addresses() {
  // One address set beforehand is enough to skip the file, and then sckey is not read from it
  // either.
  if (!probe_address.empty() || !server_base.empty()) return;
  auto loaded = online::load_online_settings(content_dir() / "settings.json");
  if (!loaded.settings) {
    owner_world().log().warning("battle HUD: no online settings (" + loaded.error + "); the probe stays offline");
    return;
  }
  const auto& s = *loaded.settings;
  probe_address = online::probe_page(s);
  server_base = s.base_address;
  sckey = s.client_key;
}

hud::hud_actions ui_game::actions() {
  hud::hud_actions a;
  engine::ref<ui_game> self = handle<ui_game>();
  // Wraps a member function so that the button holds a handle instead of `this`. Once the HUD is
  // gone get() gives null and the press does nothing, where a captured pointer would dangle.
  auto act = [self](void (ui_game::*m)()) {
    return [self, m] {
      if (auto* h = self.get()) (h->*m)();
    };
  };
  a.close_choose_missile = act(&ui_game::close_choose_missile);
  a.close_hint = act(&ui_game::close_hint);
  a.close_new_enemy = act(&ui_game::close_new_enemy);
  a.pause_game = act(&ui_game::pause_game);
  a.restart_lvl = act(&ui_game::restart_lvl);
  a.gotonext = act(&ui_game::gotonext);
  a.backtomenu = act(&ui_game::backtomenu);
  a.open_settings = act(&ui_game::open_settings_over_pause);
  return a;
}

void ui_game::on_start() {
  // pause_game sets the scale to 0 and backtomenu leaves it there, so a match that follows one
  // left while paused has to set it back.
  owner_world().clock().set_time_scale(1);
  load_probe_addresses();
  auto* ui = owner_world().find_system<engine::ui_system>();
  if (!ui) {
    owner_world().log().error("battle HUD: no UI system; the match cannot be played");
    return;
  }
  view = hud::build_hud_view(*ui, actions());
  if (!start_level()) return;
  if (launcher_bar* b = ai.get() ? build_launcher_bar(owner_world(), *this, *ai.get()) : nullptr) {
    bar = b->handle<launcher_bar>();
    if (engine::object* zone = b->img_cancel_shoot.get()) hud::place_cancel_zone(*zone);
    // The charge overlays follow the fuel charged in the same frame.
    b->refresh_launchers = false;
    if (hooks.launcher_bar_built) hooks.launcher_bar_built(*b);
  }
  maxnaft = hud_tune::maxnaft;
  // The fuel is stored in the bar, so this has to come after `bar` is assigned.
  set_naftcount(hud_tune::start_naft);
  wire_displays();
  // Each card picked in this panel rebuilds the launchers inside the bar, and setslotmooshak does
  // nothing without one.
  open_panel_choose_missile();
  repeat(&ui_game::chknet, hud_tune::probe_first, hud_tune::probe_period);
}

// The settings' window is smaller than the pause panel: the pause panel showing through it
// reads as two menus at once, so it waits hidden and comes back when the settings close.
void ui_game::open_settings_over_pause() {
  auto* m = settings.get();
  if (!m) return;
  m->open_panel_setting();
  // The flag is raised only if the pause panel was really showing, so follow_settings never brings
  // up a panel that was not open.
  if (auto* p = view.panel_pause.get(); p && p->active_self()) {
    p->set_active(false);
    settings_over_pause_ = true;
  }
}

// Checks every frame whether the settings panel is still active; a panel that no longer exists
// counts as closed. The pause panel returns only if the match is still paused and has not ended.
void ui_game::follow_settings() {
  if (!settings_over_pause_) return;
  auto* m = settings.get();
  const engine::object* panel = m ? m->panel_setting.get() : nullptr;
  if (panel && panel->active_self()) return;
  settings_over_pause_ = false;
  if (game_pause && !game_end) show(view.panel_pause, true);
}

void ui_game::on_update() {
  follow_settings();
  update_naft(owner_world().clock().delta());
  auto* timer = mytime_mngr.get();
  hud::follow_battle(view, ai.get() ? ai.get()->marz_mngr.get() : nullptr, timer ? timer->rampage_obj.get() : nullptr);
}

// Runs on every unpaused frame, so a new probe result changes both the rate and the gauge's colour
// on the next one.
void ui_game::chk_naft_dobule() {
  naftdouble = hud_tune::naft_rate(net_connected, lvl);
  if (auto* n = view.naft.get()) n->color = net_connected ? hud_tune::naft_color_double : hud_tune::naft_color_dif;
}

void ui_game::update_naft(double dt) {
  if (game_end || game_pause) return;
  chk_naft_dobule();
  // No clamp: the last step may pass the capacity, as the launchers expect.
  if (naftcount() < maxnaft) {
    // With a capacity of 10, fuel at 9.98 and a step of 0.05 gives 10.03; the test above then
    // fails and nothing is added until the fuel drops below 10 again.
    set_naftcount(naftcount() + float(dt) * hud_tune::naft_per_second * naftdouble);
    if (auto* n = view.naft.get()) n->fill_amount = maxnaft > 0 ? naftcount() / maxnaft : 0.f;
  }
  // on_start switched off the bar's own refresh, so the launchers are updated here, after the fuel
  // has changed. Entries whose button was removed read as null and are skipped.
  if (auto* b = bar.get())
    for (auto& l : b->list_missile_selected)
      if (auto* s = l.get()) s->chkUpdate();
}

void ui_game::chknet() {
  // One probe at a time: each request ends well before the next probe is due.
  if (probe_.in_flight()) return;
  // net_connected keeps its previous value until the probe answers, and an answer that comes after
  // the HUD is gone is discarded through the handle.
  engine::ref<ui_game> self = handle<ui_game>();
  start_task(probe_.run(owner_world(), probe_address, server_base, hud_tune::probe_request_timeout,
                        [self](bool online) {
                          if (auto* h = self.get()) h->net_connected = online;
                        }),
             "chknet_ienum");
}

void ui_game::show_msg_missile_end(const std::string& text) {
  battle_hud::show_msg_missile_end(text);
  // Two tasks running together would both enlarge the font, and the older one would hide the newer
  // message too early.
  msg_task_.stop();
  msg_task_ = start_task(show_msg_missile_ienum(text), "show_msg_missile_ienum");
}

// Takes the text by value because a coroutine keeps its own copy across waits, while a reference
// could outlive the caller's string.
engine::task ui_game::show_msg_missile_ienum(std::string text) {
  auto* t = view.txt_msg_missile.get();
  if (!t) co_return;
  t->text = text;
  // An interrupted message leaves the font partly grown, so each one starts again from the same
  // size.
  t->font_size = hud_tune::msg_font_start;
  show(view.msg_line, true);
  for (int i = 0; i < hud_tune::msg_grow_steps; ++i) {
    co_await engine::seconds{hud_tune::msg_grow_every};
    // The label is looked up again after each wait, since it may have been destroyed meanwhile.
    if (auto* now = view.txt_msg_missile.get()) now->font_size += 1.f;
  }
  co_await engine::seconds{hud_tune::msg_hold};
  show(view.msg_line, false);
}

void ui_game::pause_game() {
  auto* panel = view.panel_pause.get();
  if (!panel) return;
  auto* audio = owner_world().find_system<engine::audio_system>();
  // The panel's visibility decides the direction, as game_pause is also true before the match
  // begins. Time scale, music and game_pause change together in both branches.
  if (panel->active_self()) {
    show_panel(view.panel_pause, false, "panel_pause");
    owner_world().clock().set_time_scale(1);
    if (audio) audio->resume_music();
    game_pause = false;
  } else {
    show_panel(view.panel_pause, true, "panel_pause");
    owner_world().clock().set_time_scale(0);
    if (audio) audio->pause_music();
    game_pause = true;
  }
}

bool ui_game::IsPointerOverSpecificUI() const {
  auto* b = bar.get();
  auto* ui = owner_world().find_system<engine::ui_system>();
  return b && ui && b->IsPointerOverSpecificUI(ui->pointer_position(0));
}

void ui_game::show_banner() {
  if (hooks.show_interstitial) hooks.show_interstitial();
}

void ui_game::on_application_pause(bool paused) {
  if (paused) prefs().flush();
}

void ui_game::on_application_quit() { prefs().flush(); }

}  // namespace game
