/*
 * Settles a match as won or lost and leads out of the battle. Both menus take the launcher buttons
 * away, set the shared game_end flag, update the profile, cancel the spawners and send a match_end
 * event. Each way out hides the result panel and goes through loadgamelevel, which saves the level
 * number before the loading task starts.
 */
#include "game/battle/hud/hud_match_end.hpp"

#include <algorithm>

#include "engine/prefs/pref_store.hpp"
#include "engine/ui/ui_system.hpp"
#include "game/battle/hud/hud_tunables.hpp"
#include "game/battle/hud/match_rules.hpp"
#include "game/battle/hud/ui_game.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/level/marzmanager.hpp"
#include "game/battle/level/timemanager.hpp"
#include "game/data/profile_keys.hpp"

namespace game::hud {

// Gives 0 without a director, which makes gotonext choose the menu.
int match_end::level_count() const {
  auto* d = hud_.ai.get();
  return d ? int(d->lvl_mngr.lvl.size()) : 0;
}

// The money is read from the profile at the moment of the call, so it reflects whatever the steps
// before it left there.
void match_end::emit_end(const char* result, int32_t stars) {
  hud_.owner_world().events().emit("match_end", {{"result", result},
                                                 {"level", hud_.lvl},
                                                 {"money", hud_.prefs().get_int(keys::tmpmoney)},
                                                 {"stars", stars}});
}

// Lights the first ones by index: with 2 stars, diamonds 0 and 1 are active and the rest are off.
void match_end::show_stars(int32_t stars) {
  const auto& diamonds = hud_.view.diamonds;
  for (size_t i = 0; i < diamonds.size(); ++i)
    if (auto* s = diamonds[i].get()) s->set_active(int32_t(i) < stars);
}

void match_end::openwinmenu() {
  // One verdict per match: a second would pay and unlock again.
  if (hud_.game_end) return;
  hud_.remove_all_slot_missile();
  hud_.game_end = true;
  show_panel(hud_.view.panel_win_loose, true, "panel_win_loose");
  show_panel(hud_.view.panel_win, true, "panel_win");
  const profile p = hud_.checked_profile();
  auto& prefs = hud_.prefs();
  // Read before pay_win, so the menu shows the figure as it stood when the match ended.
  const int32_t match_money = prefs.get_int(keys::tmpmoney);
  pay_win(p, hud_.lvl);
  if (hud_.hooks.play_win) hud_.hooks.play_win();
  auto* d = hud_.ai.get();
  match_figures f;
  if (auto* m = d ? d->marz_mngr.get() : nullptr) f.enemycount = m->enemycount, f.maxenemycount = m->maxenemycount;
  if (auto* t = hud_.mytime_mngr.get()) f.time = t->time, f.time_start = t->time_start;
  // The order matters: the stars are awarded first, then the total is calculated, then the number
  // to show is read back from the profile. Figures whose border or clock is absent keep their
  // defaults.
  if (d) award_stars(p, hud_.lvl, d->game_mode, f);
  // Flushes the stars with the total.
  safe_calculator::calculate_all_diamonds(p);
  const int32_t stars = shown_stars(prefs, hud_.lvl);
  show_stars(stars);
  set_text(hud_.view.txt_win_money, "درآمد این نبرد: " + std::to_string(match_money));
  if (d) d->cancel_all_spawner();
  uptdata();
  chk_new_item();
  hud_.show_banner();
  emit_end("win", stars);
}

void match_end::openlosemenu() {
  // The flag is shared with the win menu, so whichever verdict comes first stands.
  if (hud_.game_end) return;
  hud_.remove_all_slot_missile();
  const profile p = hud_.checked_profile();
  record_loss(p);
  hud_.game_end = true;
  show_panel(hud_.view.panel_win_loose, true, "panel_win_loose");
  show_panel(hud_.view.panel_loose, true, "panel_loose");
  if (hud_.hooks.play_lose) hud_.hooks.play_lose();
  set_text(hud_.view.txt_loose_money, "درآمد این نبرد: " + std::to_string(hud_.prefs().get_int(keys::tmpmoney)));
  if (auto* d = hud_.ai.get()) d->cancel_all_spawner();
  uptdata();
  hud_.show_banner();
  // The money paid and the ended streaks must survive a closed game.
  hud_.flush();
  emit_end("lose", 0);
}

// Needs both the setting at 1 and a hook that is set; otherwise it does nothing.
void match_end::uptdata() {
  if (hud_.prefs().get_int(hud_tune::startsetting) == 1 && hud_.hooks.updating) hud_.hooks.updating();
}

void match_end::chk_new_item() {
  const auto& items = hud_.all_items.missiles;
  const std::vector<size_t> fresh = take_new_items(hud_.checked_profile(), items);
  auto* content = hud_.view.content_new_item.get();
  if (fresh.empty() || !content) return;
  show_panel(hud_.view.obj_new_item, true, "obj_new_item");
  clear_children(*content);
  for (size_t i : fresh) make_new_item(*content, items[i]);
}

// Reloads the level selected in the profile, not the HUD's own lvl.
void match_end::restart_lvl() {
  show_panel(hud_.view.panel_win_loose, false, "panel_win_loose");
  loadgamelevel(engine::scene_manager::battle, hud_.prefs().get_int(keys::myselectedlvl));
}

void match_end::gotonext() {
  show_panel(hud_.view.panel_win_loose, false, "panel_win_loose");
  auto& prefs = hud_.prefs();
  const int32_t current = prefs.get_int(keys::myselectedlvl);
  // After the last level there is no next one: the menu takes over, still on that level.
  if (current + 1 >= level_count()) {
    loadgamelevel(engine::scene_manager::menu, current);
    return;
  }
  prefs.set_int(keys::myselectedlvl, current + 1);
  hud_.flush();
  loadgamelevel(engine::scene_manager::battle, prefs.get_int(keys::myselectedlvl));
}

void match_end::backtomenu() {
  // Hiding a panel that is already hidden changes nothing and sends no event, so both calls can be
  // made whichever panel is open.
  show_panel(hud_.view.panel_win_loose, false, "panel_win_loose");
  show_panel(hud_.view.panel_pause, false, "panel_pause");
  loadgamelevel(engine::scene_manager::menu, hud_.prefs().get_int(keys::myselectedlvl));
}

// nmlvl is the scene and nmsetting the level. The level is saved and flushed before the load
// begins, so the next scene can read it from the profile.
void match_end::loadgamelevel(int nmlvl, int nmsetting) {
  hud_.prefs().set_int(keys::myselectedlvl, nmsetting);
  hud_.flush();
  hud_.start_task(loadingprp(nmlvl), "loadingprp");
}

// Runs as a task across frames, holding the load in its own frame until it is done.
engine::task match_end::loadingprp(int numlvl) {
  show_panel(hud_.view.loadingscreen, true, "loadingscreen");
  engine::world& w = hud_.owner_world();
  if (!w.scenes().has_scene(numlvl)) {
    w.log().error("battle HUD: no scene " + std::to_string(numlvl) + " to load");
    co_return;
  }
  std::shared_ptr<engine::scene_load> load = w.scenes().load_async(numlvl);
  while (!load->done()) {
    // Progress of 0.9 counts as full: 0.45 fills half the bar, and anything above 0.9 is clamped
    // to 1. The bar is looked up anew each frame, as it may be gone.
    if (auto* bar_img = hud_.view.loading_percent_bar.get()) bar_img->fill_amount = std::clamp(load->progress() / 0.9f, 0.f, 1.f);
    co_await engine::next_frame{};
  }
}

}  // namespace game::hud
