/*
 * Turns a freshly built battle that plays by itself into one run by the full HUD. The new HUD
 * takes over the old holder's camera, items and director, then the parts that pointed at the old
 * holder are pointed at the new one. What is needed from the old holder and the start component is
 * taken before they are destroyed.
 */
#include "game/scenes/hud_install.hpp"

#include "game/battle/level/aimanager.hpp"
#include "game/battle/level/battle_start.hpp"
#include "game/battle/hud/ui_game.hpp"
#include "game/battle/level/marzmanager.hpp"
#include "game/battle/level/timemanager.hpp"
#include "game/scenes/battle_scene.hpp"

namespace game {

namespace {

template <class T> T* part(engine::world& w, const char* name) {
  engine::object* o = w.find(name);
  return o ? o->get<T>() : nullptr;
}

}  // namespace

ui_game* replace_battle_hud(engine::world& w) {
  engine::object* old_obj = w.find("ui_game");
  auto* old = old_obj ? old_obj->get<battle_hud>() : nullptr;
  if (!old) {
    w.log().error("battle HUD: the battle scene has no HUD holder to replace");
    return nullptr;
  }
  // A second call finds the full HUD in place and changes nothing.
  if (auto* already = dynamic_cast<ui_game*>(old)) return already;
  engine::object& obj = w.create("ui_game", old_obj->parent());
  auto& hud = obj.add<ui_game>();
  hud.mycam = old->mycam;
  hud.all_items = old->all_items;
  hud.ai = old->ai;
  engine::ref<battle_hud> mine = hud.handle<battle_hud>();
  if (auto* d = hud.ai.get()) {
    // The border is reached only through the director, so without a director neither is repointed
    // here.
    d->myui = mine;
    if (auto* b = d->marz_mngr.get()) b->myui = mine;
  }
  if (auto* t = part<timemanager>(w, "timemanager")) {
    t->myui = mine;
    hud.mytime_mngr = t->handle<timemanager>();
  }
  if (auto* start = part<battle_autostart>(w, "battle_start")) {
    // The track list has to be taken before its owner goes; destroying that owner also keeps the
    // automatic start from competing with the HUD's own.
    hud.music = start->music;
    w.destroy(start->owner());
  }
  // The HUD shows the time as text.
  if (engine::object* bar = w.find("timer_bar")) w.destroy(*bar);
  w.destroy(*old_obj);
  return &hud;
}

void build_battle_scene_with_hud(engine::world& w) {
  build_battle_scene(w);
  replace_battle_hud(w);
}

}  // namespace game
