#include "game/scenes/scenes.hpp"

#include "game/battle/abilities/abilities.hpp"
#include "game/scenes/battle_scene_full.hpp"
#include "game/scenes/demo_scene.hpp"
#include "game/scenes/plain_menu_scene.hpp"
#include "game/scenes/startup_scene.hpp"

namespace game {

namespace {
// The battle as a player gets it: settings, the battlefield with the full HUD, the camera and
// ambience, sound, and the enemies' abilities and equipment.
void build_battle_played(engine::world& w) {
  build_battle_scene_full(w, true);
  install_abilities(w);
}
// The same battle playing by itself, with no HUD to wait for.
void build_battle_self_playing(engine::world& w) {
  build_battle_scene_full(w, false);
  install_abilities(w);
}
}  // namespace

void register_scenes(engine::world& w, bool self_playing) {
  auto& s = w.scenes();
  s.set_builder(engine::scene_manager::start_up, "start-up", build_startup_scene);
  s.set_builder(engine::scene_manager::menu, "menu", build_plain_menu_scene);
  s.set_builder(engine::scene_manager::battle, "battle",
                self_playing ? build_battle_self_playing : build_battle_played);
  s.set_builder(demo_scene_index, "demo", build_demo_scene);
}

}  // namespace game
