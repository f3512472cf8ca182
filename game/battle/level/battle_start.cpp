#include "game/battle/level/battle_start.hpp"

#include "engine/prefs/pref_store.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/level/battle_hud.hpp"
#include "game/battle/level/timemanager.hpp"
#include "game/data/profile_keys.hpp"
#include "game/data/safe_calculator.hpp"

namespace game {

void battle_autostart::back_to_menu() {
  // Nothing of the profile changes: the level simply cannot be played.
  if (owner_world().scenes().has_scene(engine::scene_manager::menu))
    owner_world().scenes().load(engine::scene_manager::menu);
}

void battle_autostart::on_start() {
  auto* ui = myui.get();
  auto* director = ai.get();
  if (!ui || !director) return;
  owner_world().clock().set_time_scale(1);
  auto& prefs = ui->prefs();
  ui->lvl = prefs.get_int(keys::myselectedlvl);
  ui->game_pause = true;
  if (!director->initilizelvl()) {
    back_to_menu();
    return;
  }
  // After the level is known to be playable: a refused level leaves the profile as it was.
  safe_calculator::SetSecureInt(prefs, keys::tmpmoney, 0);
  ui->scormngr.updatetxt(prefs);
  const lvl_design* d = director->design();
  if (d->nm_track_snd >= 0 && size_t(d->nm_track_snd) < music.size())
    ui->level_music = music[size_t(d->nm_track_snd)];
  else
    owner_world().log().warning("battle: music track " + std::to_string(d->nm_track_snd) +
                                " is not on this battlefield; the level plays without music");
  // The hint closes at once: the match starts.
  ui->game_pause = false;
  director->start_spawn();
  if (director->game_mode != lvl_design::chalesh_mode::victory)
    if (auto* t = timer.get()) t->Start_time();
}

}  // namespace game
