#include "game/scenes/battle_scene_full.hpp"

#include "engine/ui/ui_system.hpp"
#include "game/battle/ambience/ambience_install.hpp"
#include "game/scenes/hud_install.hpp"
#include "game/scenes/battle_sound_install.hpp"
#include "game/settings/settings_panel.hpp"
#include "game/scenes/battle_scene.hpp"

namespace game {

void build_battle_scene_full(engine::world& w, bool with_hud) {
  // Components start in creation order: the settings' first start runs before the level's.
  if (w.find_system<engine::ui_system>()) install_settings(w);
  if (with_hud) build_battle_scene_with_hud(w);
  else build_battle_scene(w);
  install_battle_ambience(w);
  if (with_hud) install_battle_sound(w);
}

}  // namespace game
