// The director's set-up: ground, weather, mode objects and the spawners of the mode.
#include <algorithm>

#include "engine/prefs/profile_system.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/level/battle_hud.hpp"
#include "game/battle/level/battle_tunables.hpp"
#include "game/battle/level/marzmanager.hpp"
#include "game/data/profile_keys.hpp"
#include "game/data/safe_calculator.hpp"

namespace game {

namespace {
// An empty or expired reference is skipped, so callers can switch objects that a battlefield does
// not have.
void set_active(const engine::ref<engine::object>& o, bool on) {
  if (auto* p = o.get()) p->set_active(on);
}
}  // namespace

// Looks the level up afresh on each call through the HUD's lvl. The result is null without a HUD
// or when lvl is outside the list, so callers test it before use; the pointer goes into lvl_mngr's
// own list and is not theirs to keep past a change of that list.
const lvl_design* aimanager::design() const {
  auto* ui = myui.get();
  if (!ui || ui->lvl < 0 || size_t(ui->lvl) >= lvl_mngr.lvl.size()) return nullptr;
  return &lvl_mngr.lvl[size_t(ui->lvl)];
}

// A missing HUD counts as an ended match, so code that returns on true can use myui afterwards
// without its own null test.
bool aimanager::match_over() const {
  auto* ui = myui.get();
  return !ui || ui->game_end;
}

bool aimanager::paused() const {
  auto* ui = myui.get();
  return !ui || ui->game_pause;
}

// Both refusals come before any object is touched, and on false battle_autostart goes back to the
// menu. It must succeed before start_spawn, because the spawners read the game_mode and mode
// objects set here.
bool aimanager::initilizelvl() {
  const lvl_design* d = design();
  if (!d) {
    owner_world().log().warning("battle: level " + std::to_string(myui ? myui->lvl : -1) +
                                " is not among the " + std::to_string(lvl_mngr.lvl.size()) +
                                " level designs");
    return false;
  }
  if (!d->mode_is_known()) {
    owner_world().log().warning("battle: level " + std::to_string(myui->lvl) + " has mode " +
                                std::to_string(int(d->mymode)) + ", outside 0..7");
    return false;
  }
  // Hides each ground first and then shows the chosen one, so two are not visible together. A
  // ground number off the list only logs a warning, and the level still starts.
  for (auto& g : list_ground_and_sea) set_active(g, false);
  if (d->nm_ground >= 0 && size_t(d->nm_ground) < list_ground_and_sea.size() &&
      list_ground_and_sea[size_t(d->nm_ground)])
    set_active(list_ground_and_sea[size_t(d->nm_ground)], true);
  else
    owner_world().log().warning("battle: ground " + std::to_string(d->nm_ground) +
                                " is not on this battlefield; no ground is shown");
  game_mode = d->mymode;
  chk_wheather_effect_active();
  switch_mode_objects(*d);
  return true;
}

// Snow belongs to grounds 0 and 3 and rain to ground 3 alone; on other grounds neither object is
// touched.
void aimanager::chk_wheather_effect_active() {
  const lvl_design* d = design();
  if (!d || !myui) return;
  const auto& prefs = myui->prefs();
  const bool effects = prefs.get_int(keys::effect) == 1;
  if (d->nm_ground == 0 || d->nm_ground == 3) set_active(snow, effects);
  if (d->nm_ground == 3) set_active(rain, effects);
  const int q = prefs.get_int(keys::quality);
  // The abr object and the set_cloud hook are alternatives: quality 0 or 3 takes the object, 5
  // takes the hook, and another value leaves both as they are.
  if (q == 0 || q == 3) {
    set_active(abr, true);
    if (scene_hooks.set_cloud) scene_hooks.set_cloud(false);
  } else if (q == 5) {
    set_active(abr, false);
    if (scene_hooks.set_cloud) scene_hooks.set_cloud(true);
  }
}

void aimanager::switch_mode_objects(const lvl_design& d) {
  switch (d.mymode) {
    case mode::commonder:
      set_active(marz, false);
      set_active(destroy_at_end, false);
      set_active(destroy_at_end_retreat, false);
      // Must be set before set_spawner makes the first spawn_vanet_viraj call, which reads a count
      // of 0 or less as a win.
      tedadchaleshspawn = d.nm_must_kill;
      for (auto& b : list_all_navmeshblocker) set_active(b, false);
      break;
    case mode::score:
      set_active(marz, false);
      set_active(destroy_at_end, false);
      set_active(destroy_at_end_retreat, true);
      break;
    case mode::special:
      set_active(destroy_at_end, true);
      // The border learns from the design which enemy kind matters to it, so this has to run
      // before units reach it.
      if (auto* b = marz_mngr.get()) {
        b->is_selective = true;
        b->key_enemy_cant_exit = d.key_especial_enemy_for_kill;
      }
      break;
    case mode::night:
      if (scene_hooks.set_light) scene_hooks.set_light(tune::night_light_intensity, tune::night_light_colour);
      set_active(monavar, true);
      set_active(destroy_at_end, true);
      break;
    case mode::victory:
      set_active(destroy_at_end, false);
      set_active(marz, false);
      set_active(panel, false);
      set_active(destroy_at_end_retreat, true);
      break;
    default:  // normal, sea, noend
      set_active(destroy_at_end, true);
      break;
  }
}

void aimanager::start_spawn() { set_spawner(); }

// Starts the repeating calls that drive the match. They begin with a delay of 0, except the
// missile rain, which waits random_missile_first seconds.
void aimanager::set_spawner() {
  const lvl_design* d = design();
  if (!d || !d->mode_is_known()) return;
  // A design period of 0 or less would fire every frame (or never settle): one second at least.
  const double s = std::max(double(d->spawn_in_sec), tune::min_spawn_period);
  // The extra 2 seconds are added before the floor of 1 is applied: a design period of 6 gives 6
  // and 8, 0 gives 1 and 2, and -5 gives 1 and 1.
  const double s2 = std::max(double(d->spawn_in_sec + tune::special_period_extra), tune::min_spawn_period);
  switch (d->mymode) {
    case mode::commonder:
      // No repeat is started here; a single call places the first commander, and later ones need a
      // further call each.
      spawn_vanet_viraj();
      return;
    case mode::sea:
      repeat(&aimanager::killer, 0, tune::combo_period);
      repeat(&aimanager::spawn_random_sea_ai, 0, s);
      return;
    case mode::victory: {
      repeat(&aimanager::spawn_random_normal_ai, 0, s);
      repeat(&aimanager::spawn_random_special_ai, 0, s2);
      repeat(&aimanager::random_missile, tune::random_missile_first, tune::random_missile_period);
      // The closing level's stars are written as it starts; flushed at once so that leaving
      // the level by any way keeps them.
      auto* ps = owner_world().find_system<engine::profile_system>();
      safe_calculator::SetSecureInt(ps->store(), keys::level_stars(myui->lvl), tune::victory_stars);
      ps->flush();
      return;
    }
    case mode::night:
      // Night adds the flare's motion and then shares the ordinary spawners below.
      if (scene_hooks.set_flare_velocity) scene_hooks.set_flare_velocity({tune::flare_speed, 0, 0});
      [[fallthrough]];
    default:  // normal, score, special, noend
      repeat(&aimanager::killer, 0, tune::combo_period);
      repeat(&aimanager::spawn_random_normal_ai, 0, s);
      repeat(&aimanager::spawn_random_special_ai, 0, s2);
      return;
  }
}

// Runs on a fixed beat rather than a delay after each kill, so a flag set just after a clear lasts
// nearly a second and one set just before it hardly at all.
void aimanager::killer() { kill = false; }

// Names the three unit spawners whatever the mode: sea mode starts just the last and the land
// modes the first two, so end_match need not know which are running.
void aimanager::cancel_all_spawner() {
  cancel_repeat(&aimanager::spawn_random_normal_ai);
  cancel_repeat(&aimanager::spawn_random_special_ai);
  cancel_repeat(&aimanager::spawn_random_sea_ai);
}

}  // namespace game
