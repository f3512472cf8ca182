// The match end: the win and lose menus and the ways out of the battle.
#include <algorithm>

#include "engine/prefs/pref_store.hpp"
#include "engine/ui/ui_system.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/hud/hud_tunables.hpp"
#include "game/battle/hud/match_rules.hpp"
#include "game/battle/hud/ui_game.hpp"
#include "game/battle/level/marzmanager.hpp"
#include "game/battle/level/timemanager.hpp"
#include "game/data/profile_keys.hpp"

namespace game {

using hud::set_text;
using hud::show;

// Without a director the count is 0, which makes gotonext treat any level as the last one.
int ui_game::level_count() const {
  auto* d = ai.get();
  return d ? int(d->lvl_mngr.lvl.size()) : 0;
}

// Reads tmpmoney at the moment of the call, so nothing may reset it before the event is sent. The
// level is reported counting from 0.
void ui_game::emit_end(const char* result, int32_t stars) {
  owner_world().events().emit("match_end", {{"result", result},
                                            {"level", lvl},
                                            {"money", prefs().get_int(keys::tmpmoney)},
                                            {"stars", stars}});
}

void ui_game::openwinmenu() {
  // One verdict per match: a second would pay and unlock again.
  if (game_end) return;
  remove_all_slot_missile();
  // Besides blocking a second verdict, this stops the fuel in update_naft and keeps
  // follow_settings from bringing the pause panel back over the result.
  game_end = true;
  show_panel(view.panel_win_loose, true, "panel_win_loose");
  show_panel(view.panel_win, true, "panel_win");
  const profile p = checked_profile();
  // Taken before pay_win so that the amount shown below does not depend on what paying does to the
  // stored value.
  const int32_t match_money = prefs().get_int(keys::tmpmoney);
  hud::pay_win(p, lvl);
  if (hooks.play_win) hooks.play_win();
  auto* d = ai.get();
  hud::match_figures f;
  // The comma joins both assignments under the one `if`. When the border manager or the timer is
  // missing, the figures keep their defaults.
  if (auto* m = d ? d->marz_mngr.get() : nullptr) f.enemycount = m->enemycount, f.maxenemycount = m->maxenemycount;
  if (auto* t = mytime_mngr.get()) f.time = t->time, f.time_start = t->time_start;
  if (d) hud::award_stars(p, lvl, d->game_mode, f);
  // Has to follow award_stars so that the total used by is_locked counts the stars just won, and
  // to precede chk_new_item, which looks for new missiles.
  safe_calculator::calculate_all_diamonds(p);
  prefs().flush();
  const int32_t stars = hud::shown_stars(prefs(), lvl);
  // With 2 stars, positions 0 and 1 are lit and the rest are switched off.
  for (size_t i = 0; i < view.diamonds.size(); ++i)
    if (auto* s = view.diamonds[i].get()) s->set_active(int32_t(i) < stars);
  set_text(view.txt_win_money, "درآمد این نبرد: " + std::to_string(match_money));
  if (d) d->cancel_all_spawner();
  uptdata();
  chk_new_item();
  show_banner();
  emit_end("win", stars);
}

void ui_game::openlosemenu() {
  // Shares game_end with openwinmenu, so the first verdict stands and a later one of either kind
  // is ignored.
  if (game_end) return;
  remove_all_slot_missile();
  const profile p = checked_profile();
  hud::record_loss(p);
  game_end = true;
  show_panel(view.panel_win_loose, true, "panel_win_loose");
  show_panel(view.panel_loose, true, "panel_loose");
  if (hooks.play_lose) hooks.play_lose();
  set_text(view.txt_loose_money, "درآمد این نبرد: " + std::to_string(prefs().get_int(keys::tmpmoney)));
  if (auto* d = ai.get()) d->cancel_all_spawner();
  uptdata();
  show_banner();
  // The money paid and the ended streaks must survive a closed game.
  prefs().flush();
  emit_end("lose", 0);
}

void ui_game::uptdata() {
  if (prefs().get_int(hud_tune::startsetting) == 1 && hooks.updating) hooks.updating();
}

void ui_game::chk_new_item() {
  const std::vector<size_t> fresh = hud::take_new_items(prefs(), all_items.missiles);
  auto* content = view.content_new_item.get();
  // The panel stays closed when nothing is new or there is no container to fill.
  if (fresh.empty() || !content) return;
  show_panel(view.obj_new_item, true, "obj_new_item");
  hud::clear_children(*content);
  for (size_t i : fresh) hud::make_new_item(*content, all_items.missiles[i]);
}

void ui_game::restart_lvl() {
  show_panel(view.panel_win_loose, false, "panel_win_loose");
  loadgamelevel(engine::scene_manager::battle, prefs().get_int(keys::myselectedlvl));
}

void ui_game::gotonext() {
  show_panel(view.panel_win_loose, false, "panel_win_loose");
  // Counted from 0: with 30 levels, 29 is the last, because 29 + 1 is no longer below the count.
  const int32_t current = prefs().get_int(keys::myselectedlvl);
  // After the last level there is no next one: the menu takes over, still on that level.
  if (current + 1 >= level_count()) {
    loadgamelevel(engine::scene_manager::menu, current);
    return;
  }
  prefs().set_int(keys::myselectedlvl, current + 1);
  prefs().flush();
  loadgamelevel(engine::scene_manager::battle, prefs().get_int(keys::myselectedlvl));
}

void ui_game::backtomenu() {
  // The way to the menu hides both panels, so it works from a paused match as well as from a
  // finished one.
  show_panel(view.panel_win_loose, false, "panel_win_loose");
  show_panel(view.panel_pause, false, "panel_pause");
  loadgamelevel(engine::scene_manager::menu, prefs().get_int(keys::myselectedlvl));
}

// `nmlvl` is the number of the scene to load and `nmsetting` the level to select. The level is
// stored and flushed before loading starts because start_level in the next battle reads it from
// the profile.
void ui_game::loadgamelevel(int nmlvl, int nmsetting) {
  prefs().set_int(keys::myselectedlvl, nmsetting);
  prefs().flush();
  start_task(loadingprp(nmlvl), "loadingprp");
}

engine::task ui_game::loadingprp(int numlvl) {
  show_panel(view.loadingscreen, true, "loadingscreen");
  if (!owner_world().scenes().has_scene(numlvl)) {
    owner_world().log().error("battle HUD: no scene " + std::to_string(numlvl) + " to load");
    co_return;
  }
  // The shared pointer lives in the coroutine, which keeps the load object alive across the waits.
  std::shared_ptr<engine::scene_load> load = owner_world().scenes().load_async(numlvl);
  while (!load->done()) {
    // The bar is full at a progress of 0.9: 0.45 fills half of it, and anything above 0.9 is held
    // at 1.
    if (auto* bar_img = view.loading_percent_bar.get()) bar_img->fill_amount = std::clamp(load->progress() / 0.9f, 0.f, 1.f);
    co_await engine::next_frame{};
  }
}

}  // namespace game
