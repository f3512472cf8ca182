#pragma once
// The battle's start with the plain HUD: the level designs from the cache, and the start
// sequence run straight through (the missile choice and the hint closed at once) so that a
// level plays by itself. The full HUD runs the same start with the player in it.
#include <string>

#include "engine/core/world.hpp"
#include "game/data/content.hpp"
#include "game/data/level_design.hpp"

namespace game {

class aimanager;
class battle_hud;
class timemanager;

class battle_autostart : public engine::component {
public:
  engine::ref<battle_hud> myui;
  engine::ref<aimanager> ai;
  engine::ref<timemanager> timer;
  std::vector<std::string> music;  // the battlefield's tracks, by nm_track_snd

  void on_start() override;

private:
  void back_to_menu();
};

}  // namespace game
