/*
 * Answers the launchers' shared questions by resolving the HUD, director and cancel zone handles
 * at each call, so one that is gone yields a neutral answer. The per-frame update drives the
 * launchers themselves.
 */
#include "game/battle/launch/launcher_bar.hpp"

#include "engine/ui/ui_system.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/level/battle_hud.hpp"
#include "game/battle/launch/mooshaki_spawner.hpp"

namespace game {

engine::ui_system* launcher_bar::ui() const { return owner_world().find_system<engine::ui_system>(); }

bool launcher_bar::IsPointerOverSpecificUI(glm::vec2 screen_point) const {
  auto* u = ui();
  engine::object* zone = img_cancel_shoot.get();
  if (!u || !zone) return false;
  // Only the zone object itself counts; a hit on another element, even a child of it, does not.
  for (engine::object* o : u->raycast(screen_point))
    if (o == zone) return true;
  return false;
}

void launcher_bar::show_cancel(bool on) const {
  if (auto* z = img_cancel_shoot.get()) z->set_active(on);
}

void launcher_bar::show_msg_missile_end(const std::string& text) const {
  if (auto* h = myui.get()) h->show_msg_missile_end(text);
}

int launcher_bar::lvl() const {
  auto* h = myui.get();
  // Without a HUD this reads as level 0, the same index as the first level.
  return h ? h->lvl : 0;
}

bool launcher_bar::sea_level() const {
  auto* d = ai.get();
  return d && d->game_mode == aimanager::mode::sea;
}

void launcher_bar::on_update() {
  auto* h = myui.get();
  if (!refresh_launchers || !h || h->game_pause || h->game_end) return;
  // Launchers that no longer exist are skipped, but their handles stay in the list.
  for (auto& l : list_missile_selected)
    if (auto* s = l.get()) s->chkUpdate();
}

}  // namespace game
