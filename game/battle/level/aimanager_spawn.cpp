// The director's spawners: one unit per turn at a spawn point, heading for a target point.
#include <algorithm>

#include "engine/nav/nav_agent.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/level/battle_hud.hpp"
#include "game/battle/level/spawn_rules.hpp"

namespace game {

void aimanager::spawn_random_normal_ai() { spawn_one(spawner::normal); }
void aimanager::spawn_random_special_ai() { spawn_one(spawner::special); }
void aimanager::spawn_random_sea_ai() { spawn_one(spawner::sea); }

// Falls back to index 0 for an unknown key, so a design naming a missing kind gets the first
// template. The result is a valid index only if the list is not empty, which spawn_one checks
// beforehand.
int aimanager::get_nm_ai(const std::vector<enemy_template>& list, const std::string& key) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].entry.uniqkey == key) return int(i);
  return 0;
}

// Unlike get_nm_ai, an unknown key gives null here, so a caller can tell that the kind is missing.
// Navy templates are not searched.
const enemy_template* aimanager::vehicle_template(const std::string& key) const {
  for (const auto& t : model_vehicle_spawn)
    if (t.entry.uniqkey == key) return &t;
  return nullptr;
}

// The answer depends on the match's current state, so a kind refused on one turn may be drawn on a
// later one once tankeractive or teslaactive is cleared.
bool aimanager::excluded(spawner which, const enemy_flags& f) const {
  switch (which) {
    case spawner::normal:
      return f.is_exploder && tankeractive;
    case spawner::special:
      return (f.is_tesla && teslaactive) || (f.is_ambulance && game_mode == mode::score);
    case spawner::sea:
      return false;
  }
  return false;
}

// Builds the unit and links it to the director but leaves initilize to the caller, which can set
// further fields first, as spawn_vanet_viraj does.
ai_movement* aimanager::place_unit(const enemy_template& t, glm::vec3 position, glm::quat rotation,
                                   engine::ref<engine::object> unit_target, bool night) {
  engine::object& o = owner_world().instantiate(t.unit, position, rotation);
  auto* u = o.get<ai_movement>();
  assert(u && "an enemy template builds an ai_movement");
  if (night) {
    u->in_night = true;
    if (auto* mb = u->model_base.get()) mb->set_active(false);
  }
  u->mymngr = handle<aimanager>();
  u->target = unit_target;
  u->unit_id = next_unit_id();
  // The navigation agent is moved along with its object, so that both begin at the spawn position.
  if (auto* a = o.get<engine::nav_agent>()) a->warp(position);
  return u;
}

// One turn draws a kind, a goal and a start point, then places the unit and reports it. A failed
// check ends the turn without a unit, and the next repeat tries again.
void aimanager::spawn_one(spawner which) {
  const lvl_design* d = design();
  if (paused() || !d) return;
  const auto& list = which == spawner::normal    ? d->list_normal_ai
                     : which == spawner::special ? d->list_especial_ai
                                                 : d->list_sea_ai;
  const auto& templates = which == spawner::sea ? model_navy_spawn : model_vehicle_spawn;
  if (list.empty() || templates.empty()) return;
  auto& rng = owner_world().random();
  // A list whose every entry is excluded right now skips this turn instead of drawing for ever.
  auto i = draw_allowed(rng, list.size(), [&](size_t k) {
    return !excluded(which, templates[size_t(get_nm_ai(templates, list[k]))].flags);
  });
  if (!i) return;
  // The same lookup as in the filter above, so the flags that were checked belong to the template
  // that is built.
  const enemy_template& t = templates[size_t(get_nm_ai(templates, list[*i]))];

  // Score and victory modes swap the two point lists: units start at the target points and head
  // for the spawn points.
  const bool reversed = game_mode == mode::score || game_mode == mode::victory;
  const auto& heads = reversed ? jaspawnner : targettomove;
  const auto& starts = reversed ? targettomove : jaspawnner;
  if (heads.empty() || starts.empty()) return;
  engine::ref<engine::object> goal = heads[size_t(rng.range(0, int(heads.size())))];
  // In the reversed modes the spawn-point draw indexes the target points: draw over the
  // shorter of the two lists so that the index stays valid in both.
  const int count = reversed ? int(std::min(jaspawnner.size(), targettomove.size()))
                             : int(jaspawnner.size());
  // With 5 spawn points and 3 target points, the reversed modes draw from 0 to 2. The emptiness
  // check above keeps count at 1 or more.
  const int p = adjust_spawn_point(rng.range(0, count), nm_pos_last_spawn, count);
  auto* start = starts[size_t(p)].get();
  if (!start) return;

  ai_movement* u = place_unit(t, start->position(), glm::quat(1, 0, 0, 0), goal,
                              game_mode == mode::night);
  u->initilize();
  // Recorded only once a unit stands there, so a turn that gave up does not change the last point
  // used.
  nm_pos_last_spawn = p;
  // Indexed by the spawner value, so the order must follow that enum.
  static constexpr const char* names[] = {"normal", "special", "sea"};
  owner_world().events().emit("spawn", {{"unit", u->unit_id},
                                        {"kind", u->uniqkey},
                                        {"point", p},
                                        {"spawner", names[int(which)]},
                                        {"health", u->health}});
}

}  // namespace game
