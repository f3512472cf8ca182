#pragma once
// The level director: turns the current level design into a battle. It switches on the level's
// ground, weather and mode objects, runs the spawners of the level's mode, keeps the per-match
// flags (one exploder and one tesla at a time, the combo), feeds the commanders one after
// another and, once the match timer has run out, declares the win when no live unit is left.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "game/battle/level/enemy_template.hpp"
#include "game/data/level_design.hpp"
#include "game/data/missile_data.hpp"

namespace game {

class battle_hud;
class marzmanager;
class ai_movement;

// Scene switches the director drives but does not own the look of: the main light, the cloud
// shadow and the flare's mover.
struct director_scene_hooks {
  std::function<void(float intensity, glm::vec3 colour)> set_light;
  std::function<void(bool enabled)> set_cloud;
  std::function<void(glm::vec3 velocity)> set_flare_velocity;
};

// A missile from the closing level's rain: the record, where it starts, where it hits. The
// launchers, above the director, fly it; the director only asks for one.
using missile_launch = std::function<void(const strct_missile_details& record, glm::vec3 start,
                                          glm::vec3 hit)>;

class aimanager : public engine::component {
public:
  using mode = lvl_design::chalesh_mode;

  engine::ref<battle_hud> myui;
  mode game_mode = mode::normal;
  std::vector<engine::ref<engine::object>> jaspawnner;
  std::vector<engine::ref<engine::object>> targettomove;
  std::vector<enemy_template> model_vehicle_spawn;
  std::vector<enemy_template> model_navy_spawn;
  engine::prefab spawnchalesh;
  int32_t tedadchaleshspawn = 0;
  int32_t nm_pos_last_spawn = 0;
  bool kill = false;
  // The score target is a scene setting that applies to every level; this battlefield has none.
  bool havemaxscor = false;
  int32_t maxscor = 0;
  engine::ref<engine::object> panel;
  engine::ref<engine::object> marz;
  engine::ref<marzmanager> marz_mngr;
  engine::ref<engine::object> pos_missile_spawn, pos_start_f14, pos_end_f14;
  engine::ref<engine::object> monavar;
  engine::ref<engine::object> abr;
  engine::ref<engine::object> snow, rain;
  bool tankeractive = false;
  bool teslaactive = false;
  engine::ref<engine::object> destroy_at_end;
  engine::ref<engine::object> destroy_at_end_retreat;
  std::vector<engine::ref<engine::object>> list_ground_and_sea;  // a slot may be empty
  std::vector<engine::ref<engine::object>> list_chalesh_viraj_point;
  std::vector<engine::ref<engine::object>> list_all_navmeshblocker;
  lvl_str lvl_mngr;
  director_scene_hooks scene_hooks;
  missile_launch fire_random_missile;  // set with the launcher bar; without one the rain fires nothing
  // Starts the timed abilities a new unit's flags ask for (cloning, hiding, shields, the joker,
  // stop-and-go); called while the unit initialises, before it is sent on its way.
  std::function<void(ai_movement&)> start_unit_abilities;

  // The current design; nothing when the HUD's level is outside the designs.
  const lvl_design* design() const;

  // Set-up of the level. False (with a log line) when the level cannot be played: its number is
  // outside the designs or its mode outside 0..7. Nothing is switched then.
  bool initilizelvl();
  void chk_wheather_effect_active();
  void start_spawn();
  void spawn_random_normal_ai();
  void spawn_random_special_ai();
  void spawn_random_sea_ai();
  static int get_nm_ai(const std::vector<enemy_template>& list, const std::string& key);
  void spawn_vanet_viraj();
  void random_missile();
  void start_chk_win();
  void cancel_all_spawner();

  // The first vehicle template of this kind, for units that make units; nothing when none.
  const enemy_template* vehicle_template(const std::string& key) const;
  // Puts a fresh unit from `t` at `position` and runs its creator's part (director, target,
  // night) before its initialisation.
  ai_movement* place_unit(const enemy_template& t, glm::vec3 position, glm::quat rotation,
                          engine::ref<engine::object> unit_target, bool night);
  int next_unit_id() { return ++last_unit_id_; }
  bool match_over() const;
  bool paused() const;

private:
  void killer();
  void set_spawner();
  void switch_mode_objects(const lvl_design& d);
  enum class spawner { normal, special, sea };
  void spawn_one(spawner which);
  bool excluded(spawner which, const enemy_flags& f) const;
  engine::task chk_remain_enemy();
  int last_unit_id_ = 0;
};

}  // namespace game
