#pragma once
// What the bot knows before a battle, as a player who has read the shop cards, the enemy
// introductions and the battlefield knows it: each missile kind's figures and warhead, each
// enemy kind's name, strength, speed and nature, and where missiles start and the border lies.
#include <glm/vec3.hpp>

#include <optional>
#include <string>
#include <vector>

#include "game/battle/launch/launch_tunables.hpp"
#include "game/data/content.hpp"
#include "game/data/missile_data.hpp"

namespace bot {

struct missile_kind {
  std::string id;
  std::string displayname;
  float damage = 0, radius = 0, speed = 1, extra = 0;
  int fuel = 1, multiply = 1, pack = 0, price = 0, stars = 0;
  bool guided = false, torpedo = false, vertical = false, air_strike = false, external = false;
  int submunitions = 0;  // cluster or mine pieces a blast leaves
  bool slows = false, freezes = false, fire = false, drone = false;
};

// A field item a unit carries that stops or turns missiles inside its range (its range ring
// is drawn on the field).
struct guard {
  std::string type;  // anti_air, laser, radar, missile_grabber
  float range = 0;
  std::vector<std::string> kinds;  // anti_air: the listed kinds; laser: the kinds it destroys
  bool listed_only = false;        // anti_air: it shoots down only the listed kinds
  bool stops(const std::string& missile) const;
  bool diverts() const { return type == "radar" || type == "missile_grabber"; }
};

struct enemy_info {
  std::string key, displayname;
  float maxhealth = 100, speed = 5;
  int score = 0;
  bool ambulance = false, submarine = false, ship = false, aircraft = false, commander = false;
  bool stop_and_go = false;
  std::vector<guard> guards;  // drives or stops at random, a choice every couple of seconds
};

struct knowledge {
  std::vector<missile_kind> missiles;  // catalogue order: the card order
  std::vector<enemy_info> enemies;
  glm::vec3 missile_spawn{0.f};
  float border_z = 0;         // units cross here in the modes with a border
  float retreat_z = 0;        // units leave here in the reversed modes
  float torpedo_start_x = game::launch_tune::torpedo_start_xy.x;
  float fuel_capacity = 10.f;

  const missile_kind* missile(const std::string& id) const;
  const enemy_info* enemy(const std::string& key) const;
  const enemy_info* enemy_by_name(const std::string& displayname) const;
};

// From the game's content and the missile and enemy figures the catalogues gave the profile.
knowledge make_knowledge(const game::game_content& content, const std::vector<game::strct_missile_details>& figures,
                         const std::vector<game::strct_enemy_data>& enemy_figures, glm::vec3 missile_spawn,
                         float border_z, float retreat_z);

}  // namespace bot
