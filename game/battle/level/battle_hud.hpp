#pragma once
// What the director, the units, the border and the timer need from the battle HUD: the level
// number, the pause and end flags, the message line, the win and lose hooks, the camera, the
// money counter and the missile records. The full HUD (launchers, cards, menus) derives from
// this and overrides the hooks; a battle without it gets this one, which records and logs what
// it is told.
#include <functional>
#include <string>

#include "engine/core/world.hpp"
#include "game/data/missile_data.hpp"
#include "game/data/money_mngr.hpp"
#include "game/data/safe_calculator.hpp"

namespace engine {
class pref_store;
}

namespace game {

class aimanager;

class battle_hud : public engine::component {
public:
  int lvl = 0;
  bool game_pause = false;
  bool game_end = false;
  engine::ref<engine::object> mycam;
  engine::ref<aimanager> ai;  // the match end stops its spawners
  money_mngr scormngr;
  missile_records all_items;
  std::string last_message;   // the message line's text, shown last
  std::string level_music;    // the track the level plays; empty: none

  // The message line. Emits "message".
  virtual void show_msg_missile_end(const std::string& text);
  // The match end. Each sets `game_end` and emits "match_end" with the result and the money.
  virtual void openwinmenu();
  virtual void openlosemenu();

  engine::pref_store& prefs() const;
  // The profile for checked changes; a failed check bans and returns to the start-up scene.
  // Its flushes, like `flush`, show in the event log.
  profile checked_profile() const;
  bool flush() const;

protected:
  void end_match(const char* result);
};

}  // namespace game
