/*
 * Ties each scene index to the function that builds it, and settles here, once, whether battles
 * are played or play themselves.
 */
#include "game/scenes/scenes.hpp"

#include "game/scenes/battle_scene.hpp"
#include "game/scenes/demo_scene.hpp"
#include "game/scenes/menu_scene.hpp"
#include "game/scenes/startup_scene.hpp"

namespace game {

void register_scenes(engine::world& w, bool self_playing) {
  auto& s = w.scenes();
  s.set_builder(engine::scene_manager::start_up, "start-up", build_startup_scene);
  s.set_builder(engine::scene_manager::menu, "menu", build_menu_scene);
  const battle_scene_options battle =
      self_playing ? battle_scene_options::self_playing() : battle_scene_options::played();
  // Options are captured by value because the builder runs after this function has returned.
  s.set_builder(engine::scene_manager::battle, "battle", [battle](engine::world& w) { make_battle_scene(w, battle); });
  s.set_builder(demo_scene_index, "demo", build_demo_scene);
}

}  // namespace game
