// The director's end game: the commander feed, the closing level's missile rain and the verdict
// after time-up.
#include <array>

#include "game/battle/level/ai_movement.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/level/battle_hud.hpp"
#include "game/battle/level/battle_tunables.hpp"

namespace game {

namespace {
constexpr std::string_view commanders_left = " فرمانده باقی مانده";
constexpr std::array<std::string_view, 4> rain_candidates = {"ghadr", "sejil", "shahab", "ghasem"};
}  // namespace

// Places one commander per call and counts tedadchaleshspawn down from the nm_must_kill that
// switch_mode_objects stored. With 3 to kill, the first three calls that place a unit do so at
// counts 3, 2 and 1, and the next call finds 0 and opens the win.
void aimanager::spawn_vanet_viraj() {
  // A commander dying after the match has ended (time-up loss, a menu) must not open the win.
  if (paused() || match_over()) return;
  if (tedadchaleshspawn <= 0) {
    myui->openwinmenu();
    return;
  }
  if (jaspawnner.empty() || !spawnchalesh.build) return;
  auto& rng = owner_world().random();
  auto* point = jaspawnner[size_t(rng.range(0, int(jaspawnner.size())))].get();
  if (!point) return;
  enemy_template t{{"commander", "commander", ""}, {}, spawnchalesh};
  // A commander gets no target object. Its flag is set between place_unit and initilize, so that
  // initilize already sees it.
  ai_movement* u = place_unit(t, point->position(), glm::quat(1, 0, 0, 0), {}, false);
  u->is_vanet_chalesh = true;
  u->initilize();
  owner_world().events().emit("spawn", {{"unit", u->unit_id},
                                        {"kind", u->uniqkey},
                                        {"spawner", "commander"},
                                        {"health", u->health}});
  // Shown before the countdown, so the number still includes the commander just placed.
  myui->show_msg_missile_end(std::to_string(tedadchaleshspawn) + std::string(commanders_left));
  --tedadchaleshspawn;
}

void aimanager::random_missile() {
  auto& rng = owner_world().random();
  const float x = float(rng.range(tune::random_missile_x_min, tune::random_missile_x_end));
  const float z = rng.range(tune::random_missile_z_min, tune::random_missile_z_max);
  // The three draws come before the HUD and hook checks, so the shared random sequence advances
  // equally whether or not a missile flies.
  const auto candidate = rain_candidates[size_t(rng.range(0, int(rain_candidates.size())))];
  if (!myui || !fire_random_missile) return;
  const strct_missile_details* record = find_missile_record(myui->all_items, candidate);
  if (!record) return;
  const glm::vec3 hit{x, 0, z};
  // A vertical missile starts 120 units straight above its hit point; any other starts at
  // pos_missile_spawn, and without that object nothing is fired.
  glm::vec3 start{x, tune::vertical_strike_height, z};
  if (!record->is_vertical) {
    auto* from = pos_missile_spawn.get();
    if (!from) return;
    start = from->position();
  }
  fire_random_missile(*record, start, hit);
}

// Gives the verdict in order of precedence: a score target decides at once (money equal to maxscor
// wins), commander mode loses because commanders remain to be beaten, and other modes wait for the
// field to empty.
void aimanager::start_chk_win() {
  if (match_over()) return;
  if (havemaxscor) {
    // The score target decides on its own: no second verdict follows it.
    if (myui->scormngr.money < maxscor)
      myui->openlosemenu();
    else
      myui->openwinmenu();
    return;
  }
  if (game_mode == mode::commonder) {
    myui->openlosemenu();
    return;
  }
  start_task(chk_remain_enemy(), "chk_remain_enemy");
}

engine::task aimanager::chk_remain_enemy() {
  while (true) {
    bool any_alive = false;
    for (engine::object* o : owner_world().find_with_tag("enemy"))
      if (auto* u = o->get<ai_movement>(); u && u->alive()) any_alive = true;
    // The scan's result is used after the wait: if the scan at 0 s finds a live enemy and the one
    // at 2 s finds none, the win opens at 4 s. The match may end during the wait, hence the check
    // that follows.
    co_await engine::seconds{tune::win_scan_period};
    if (match_over()) co_return;
    if (!any_alive) {
      myui->openwinmenu();
      co_return;
    }
  }
}

}  // namespace game
