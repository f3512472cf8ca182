// The program's scenes with the abilities installed in the battle: the one-line wiring the
// program's own scene list gets, for looking at the abilities before it has it.
// SEPAR_SHOWCASE_SPECIALS (comma-separated enemy keys) replaces the selected level's special
// list, to bring equipped kinds onto a level that has none.
#include <cstdlib>
#include <sstream>

#include "game/battle/abilities/abilities.hpp"
#include "game/battle/aimanager.hpp"
#include "game/battle/battle_hud.hpp"
#include "game/battle/hud/hud_install.hpp"
#include "game/scenes/battle_scene.hpp"
#include "game/scenes/demo_scene.hpp"
#include "game/scenes/plain_menu_scene.hpp"
#include "game/scenes/scenes.hpp"
#include "game/scenes/startup_scene.hpp"

namespace game {

namespace {

void showcase_specials(engine::world& w) {
  const char* list = std::getenv("SEPAR_SHOWCASE_SPECIALS");
  engine::object* o = w.find("aimanager");
  auto* d = o ? o->get<aimanager>() : nullptr;
  if (!list || !d) return;
  std::vector<std::string> keys;
  std::stringstream in(list);
  for (std::string k; std::getline(in, k, ',');) keys.push_back(k);
  for (auto& l : d->lvl_mngr.lvl) l.list_especial_ai = keys;
}

void with_abilities(engine::world& w, void (*build)(engine::world&)) {
  build(w);
  install_abilities(w);
  showcase_specials(w);
}

}  // namespace

void register_scenes(engine::world& w, bool self_playing) {
  auto& s = w.scenes();
  s.set_builder(engine::scene_manager::start_up, "start-up", build_startup_scene);
  s.set_builder(engine::scene_manager::menu, "menu", build_plain_menu_scene);
  if (self_playing)
    s.set_builder(engine::scene_manager::battle, "battle", [](engine::world& w) { with_abilities(w, build_battle_scene); });
  else
    s.set_builder(engine::scene_manager::battle, "battle",
                  [](engine::world& w) { with_abilities(w, build_battle_scene_with_hud); });
  s.set_builder(demo_scene_index, "demo", build_demo_scene);
}

}  // namespace game
