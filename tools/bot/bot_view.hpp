#pragma once
// What a player could see on the screen at one moment: the open panel, the missile cards with
// their locks and stock, the enemies listed to come, the mode hint, the launchers with their
// stock, the fuel bar, the message line, the border counter, and the enemy units shown on the
// field with their health bars. Nothing else of the battle's state is read.
#include <glm/vec3.hpp>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/world.hpp"

namespace bot {

enum class phase { loading, new_enemy, choice, hint, match, paused, won, lost };

struct seen_card {
  std::string id;
  bool locked = false, chosen = false;
  int stock = 0;
};

struct seen_launcher {
  std::string id;
  int stock = 0;
};

struct seen_unit {
  int id = 0;           // the unit a player points at; the scenario steps name it by this
  std::string key;      // its kind, as its model and the enemy introductions tell
  glm::vec3 position{0.f};
  float health = 1.f;   // the health bar's fill, 0..1
};

struct view {
  phase now = phase::loading;
  std::vector<seen_card> cards;
  std::vector<std::string> coming;  // the names listed under the enemies to come
  int hint = -1;                    // the hint shown, -1 for none
  std::string marked;               // the marked enemy's name in the hunt's hint
  std::vector<seen_launcher> launchers;
  float fuel = 0;                   // the fuel bar's fill, 0..1
  std::string message;              // the message line, empty when hidden
  std::vector<seen_unit> units;
};

view look(engine::world& w);

// The launcher of that kind, or none.
const seen_launcher* launcher(const view& v, const std::string& id);

// How far a finger travels from the launcher's button to where the world point shows, in
// screen heights; none when either is not on the screen.
std::optional<float> drag_span(engine::world& w, const std::string& launcher, glm::vec3 at);

}  // namespace bot
