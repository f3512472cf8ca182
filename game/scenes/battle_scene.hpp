#pragma once
// The battle scene (build index 2), built in one place: the battlefield, the director with the
// unit templates, the border, the timer and the HUD, and as asked the settings, the camera rig
// and ambience, the sound and the enemies' abilities. Every part is made once and handed its
// collaborators by handle; what a lower layer calls of a higher one (the director starting a
// unit's abilities, the HUD's launcher bar flying the air strike, the HUD's music) is set on
// the part when it is made. The level played is the profile's "myselectedlvl" among the cached
// level designs.
//
// Parts are made in a fixed order, which is the order their components start and run each
// frame in, and so part of what a seeded run replays: the settings first (a first run's
// defaults are written before the level reads them), then the battle, the ambience, the sound
// and the abilities last.
#include "engine/core/world.hpp"

namespace game {

class aimanager;
class battle_hud;
class setting_mngr;
class soundmngr;
class timemanager;

enum class battle_hud_kind {
  // `battle_hud`, which records what it is told, with the time as a bar over the field and
  // `battle_autostart` running the start straight through: the level plays by itself.
  plain,
  // `ui_game`, the player's HUD (missile choice, launchers, menus), which runs the start itself.
  full,
};

struct battle_scene_options {
  battle_hud_kind hud = battle_hud_kind::plain;
  bool settings = false;   // the settings panel and its manager; only where there is a UI system
  bool ambience = false;   // the look-around rig, the weather switch, the lamp, the frame rate
  bool sound = false;      // music and effect sounds; with the full HUD, whose hooks play them
  bool abilities = false;  // unit abilities and equipment, the night flare, the air strike

  // The battle as a player gets it.
  static battle_scene_options played();
  // The same battle playing by itself, with no HUD to wait for.
  static battle_scene_options self_playing();
};

// What was built, for the scene's own extras (a preview's switches, a test's checks). Empty
// handles for what the options left out or the battle could not build.
struct battle_scene {
  engine::ref<aimanager> director;
  engine::ref<battle_hud> hud;  // the `ui_game` with the full HUD
  engine::ref<timemanager> timer;
  engine::ref<setting_mngr> settings;
  engine::ref<soundmngr> sound;
};

// Builds the battle into `w` before its first frame. A battle whose content, layout or profile
// is missing is not built (logged); the settings are still made when asked.
battle_scene make_battle_scene(engine::world& w, const battle_scene_options& options);

// Scene builders of the two bare variants: the plain battle, and the battle with the full HUD.
void build_battle_scene(engine::world& w);
void build_battle_scene_with_hud(engine::world& w);

}  // namespace game
