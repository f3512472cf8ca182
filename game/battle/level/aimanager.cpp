// The level director: its set-up of ground, weather and mode objects, the spawners of the mode,
// the commander feed, the closing level's missile rain and the verdict after time-up.
#include "game/battle/level/aimanager.hpp"

#include <algorithm>
#include <array>

#include "engine/nav/nav_agent.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/level/battle_hud.hpp"
#include "game/battle/level/battle_tunables.hpp"
#include "game/battle/level/marzmanager.hpp"
#include "game/battle/level/spawn_rules.hpp"
#include "game/data/profile_keys.hpp"
#include "game/data/safe_calculator.hpp"

namespace game {

namespace {
void set_active(const engine::ref<engine::object>& o, bool on) {
  if (auto* p = o.get()) p->set_active(on);
}
constexpr std::string_view commanders_left = " فرمانده باقی مانده";
constexpr std::array<std::string_view, 4> rain_candidates = {"ghadr", "sejil", "shahab", "ghasem"};
}  // namespace

// The pointer leads into lvl_mngr.lvl and holds only as long as that vector is not changed. A
// non-null result also means that the HUD exists, which callers rely on when they use myui
// afterwards.
const lvl_design* aimanager::design() const {
  auto* ui = myui.get();
  if (!ui || ui->lvl < 0 || size_t(ui->lvl) >= lvl_mngr.lvl.size()) return nullptr;
  return &lvl_mngr.lvl[size_t(ui->lvl)];
}

// A missing HUD counts as a finished match, so after a false result myui can be used without
// another check. paused() follows the same rule.
bool aimanager::match_over() const {
  auto* ui = myui.get();
  return !ui || ui->game_end;
}

bool aimanager::paused() const {
  auto* ui = myui.get();
  return !ui || ui->game_pause;
}

// Has to run before start_spawn: it sets the game_mode that spawn_one reads and, in the commander
// mode, the number of commanders to place. A bad ground index is only logged and the level still
// starts.
bool aimanager::initilizelvl() {
  const lvl_design* d = design();
  if (!d) {
    owner_world().log().warning("battle: level " + std::to_string(myui ? myui->lvl : -1) +
                                " is not among the " + std::to_string(lvl_mngr.lvl.size()) +
                                " level designs");
    return false;
  }
  if (!d->mode_is_known()) {
    owner_world().log().warning("battle: level " + std::to_string(myui->lvl) + " has mode " +
                                std::to_string(int(d->mymode)) + ", outside 0..7");
    return false;
  }
  // All grounds go off first, so that at most the one the design names is left showing.
  for (auto& g : list_ground_and_sea) set_active(g, false);
  if (d->nm_ground >= 0 && size_t(d->nm_ground) < list_ground_and_sea.size() &&
      list_ground_and_sea[size_t(d->nm_ground)])
    set_active(list_ground_and_sea[size_t(d->nm_ground)], true);
  else
    owner_world().log().warning("battle: ground " + std::to_string(d->nm_ground) +
                                " is not on this battlefield; no ground is shown");
  game_mode = d->mymode;
  chk_wheather_effect_active();
  switch_mode_objects(*d);
  return true;
}

void aimanager::chk_wheather_effect_active() {
  const lvl_design* d = design();
  if (!d || !myui) return;
  const auto& prefs = myui->prefs();
  const bool effects = prefs.get_int(keys::effect) == 1;
  // Grounds other than 0 and 3 leave snow and rain as the scene has them; they are not switched
  // off here.
  if (d->nm_ground == 0 || d->nm_ground == 3) set_active(snow, effects);
  if (d->nm_ground == 3) set_active(rain, effects);
  const int q = prefs.get_int(keys::quality);
  // abr and the cloud hook are alternatives: 0 and 3 choose the first, 5 the second, and any other
  // quality leaves both as they are.
  if (q == 0 || q == 3) {
    set_active(abr, true);
    if (scene_hooks.set_cloud) scene_hooks.set_cloud(false);
  } else if (q == 5) {
    set_active(abr, false);
    if (scene_hooks.set_cloud) scene_hooks.set_cloud(true);
  }
}

void aimanager::switch_mode_objects(const lvl_design& d) {
  switch (d.mymode) {
    case mode::commonder:
      set_active(marz, false);
      set_active(destroy_at_end, false);
      set_active(destroy_at_end_retreat, false);
      // Counts the commanders still to be placed. It must be loaded before the first
      // spawn_vanet_viraj, which takes zero to mean that the match is won.
      tedadchaleshspawn = d.nm_must_kill;
      for (auto& b : list_all_navmeshblocker) set_active(b, false);
      break;
    case mode::score:
      set_active(marz, false);
      set_active(destroy_at_end, false);
      set_active(destroy_at_end_retreat, true);
      break;
    case mode::special:
      set_active(destroy_at_end, true);
      if (auto* b = marz_mngr.get()) {
        // Gives marz_mngr the kind this level is about, the same key that ai_movement::dead
        // compares a destroyed unit with.
        b->is_selective = true;
        b->key_enemy_cant_exit = d.key_especial_enemy_for_kill;
      }
      break;
    case mode::night:
      if (scene_hooks.set_light) scene_hooks.set_light(tune::night_light_intensity, tune::night_light_colour);
      set_active(monavar, true);
      set_active(destroy_at_end, true);
      break;
    case mode::victory:
      set_active(destroy_at_end, false);
      set_active(marz, false);
      set_active(panel, false);
      set_active(destroy_at_end_retreat, true);
      break;
    default:  // normal, sea, noend
      set_active(destroy_at_end, true);
      break;
  }
}

void aimanager::start_spawn() { set_spawner(); }

void aimanager::set_spawner() {
  const lvl_design* d = design();
  if (!d || !d->mode_is_known()) return;
  // A design period of 0 or less would fire every frame (or never settle): one second at least.
  const double s = std::max(double(d->spawn_in_sec), tune::min_spawn_period);
  // The extra is added before the lower limit is applied, so the special spawner is slower than
  // the normal one unless the limit catches both.
  const double s2 = std::max(double(d->spawn_in_sec + tune::special_period_extra), tune::min_spawn_period);
  switch (d->mymode) {
    case mode::commonder:
      // One call is enough, since each commander's death brings the next.
      spawn_vanet_viraj();
      return;
    case mode::sea:
      repeat(&aimanager::killer, 0, tune::combo_period);
      repeat(&aimanager::spawn_random_sea_ai, 0, s);
      return;
    case mode::victory: {
      repeat(&aimanager::spawn_random_normal_ai, 0, s);
      repeat(&aimanager::spawn_random_special_ai, 0, s2);
      // No killer() is scheduled in this mode: its kills pay nothing, so there is no combo to
      // time.
      repeat(&aimanager::random_missile, tune::random_missile_first, tune::random_missile_period);
      // The closing level's stars are written as it starts, and it has no match end to add
      // them to the total: both are done here and flushed at once, so that leaving the level
      // by any way keeps them.
      const profile p = myui->checked_profile();
      safe_calculator::SetSecureInt(p.prefs, keys::level_stars(myui->lvl), tune::victory_stars);
      // Comes after the write above so that the total includes this level's stars.
      safe_calculator::calculate_all_diamonds(p);
      return;
    }
    case mode::night:
      // Night adds just the flare's movement and then falls through to the same three timers as
      // the normal modes.
      if (scene_hooks.set_flare_velocity) scene_hooks.set_flare_velocity({tune::flare_speed, 0, 0});
      [[fallthrough]];
    default:  // normal, score, special, noend
      repeat(&aimanager::killer, 0, tune::combo_period);
      repeat(&aimanager::spawn_random_normal_ai, 0, s);
      repeat(&aimanager::spawn_random_special_ai, 0, s2);
      return;
  }
}

// Closes the combo window. It runs on a fixed beat and not from the last kill, so two kills in
// quick succession still pay the single score when a beat falls between them.
void aimanager::killer() { kill = false; }

// Stops the three unit spawners; the combo timer and the missile rain keep running.
void aimanager::cancel_all_spawner() {
  cancel_repeat(&aimanager::spawn_random_normal_ai);
  cancel_repeat(&aimanager::spawn_random_special_ai);
  cancel_repeat(&aimanager::spawn_random_sea_ai);
}

// --- spawning: one unit per turn at a spawn point, heading for a target point ---

void aimanager::spawn_random_normal_ai() { spawn_one(spawner::normal); }
void aimanager::spawn_random_special_ai() { spawn_one(spawner::special); }
void aimanager::spawn_random_sea_ai() { spawn_one(spawner::sea); }

// An unknown key falls back to index 0, the first template, so the list must not be empty when the
// result is used as an index. With duplicates the first one wins.
int aimanager::get_nm_ai(const std::vector<enemy_template>& list, const std::string& key) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].entry.uniqkey == key) return int(i);
  return 0;
}

// Unlike get_nm_ai it reports an unknown kind as null, so that a split or a release can be called
// off. The pointer is good until model_vehicle_spawn changes.
const enemy_template* aimanager::vehicle_template(const std::string& key) const {
  for (const auto& t : model_vehicle_spawn)
    if (t.entry.uniqkey == key) return &t;
  return nullptr;
}

// Each spawner tests its own restrictions: one exploder at a time for normal, one tesla at a time
// and no ambulance in the score mode for special, none for sea.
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

// Builds the unit and fills in what its creator knows, but does not initialise it. The caller sets
// anything else that initilize should see and then calls initilize itself.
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
  // Puts the navigation agent at the spawn position as well, not just the object.
  if (auto* a = o.get<engine::nav_agent>()) a->warp(position);
  return u;
}

void aimanager::spawn_one(spawner which) {
  const lvl_design* d = design();
  // A turn that falls in a pause is dropped, not saved up for later.
  if (paused() || !d) return;
  const auto& list = which == spawner::normal    ? d->list_normal_ai
                     : which == spawner::special ? d->list_especial_ai
                                                 : d->list_sea_ai;
  // Normal and special units share the vehicle templates; only their design lists differ.
  const auto& templates = which == spawner::sea ? model_navy_spawn : model_vehicle_spawn;
  if (list.empty() || templates.empty()) return;
  auto& rng = owner_world().random();
  // A list whose every entry is excluded right now skips this turn instead of drawing for ever.
  auto i = draw_allowed(rng, list.size(), [&](size_t k) {
    // Tests the flags of the template that would really be built, so a key without a template is
    // judged as the first one.
    return !excluded(which, templates[size_t(get_nm_ai(templates, list[k]))].flags);
  });
  if (!i) return;
  const enemy_template& t = templates[size_t(get_nm_ai(templates, list[*i]))];

  // In these two modes units start at targettomove and head for jaspawnner; in the others it is
  // the other way round.
  const bool reversed = game_mode == mode::score || game_mode == mode::victory;
  const auto& heads = reversed ? jaspawnner : targettomove;
  const auto& starts = reversed ? targettomove : jaspawnner;
  if (heads.empty() || starts.empty()) return;
  engine::ref<engine::object> goal = heads[size_t(rng.range(0, int(heads.size())))];
  // In the reversed modes the spawn-point draw indexes the target points: draw over the
  // shorter of the two lists so that the index stays valid in both.
  const int count = reversed ? int(std::min(jaspawnner.size(), targettomove.size()))
                             : int(jaspawnner.size());
  // `p` indexes `starts`, so it has to stay below `count`. With 5 entries in jaspawnner and 3 in
  // targettomove, a reversed mode draws from 0 to 2.
  const int p = adjust_spawn_point(rng.range(0, count), nm_pos_last_spawn, count);
  auto* start = starts[size_t(p)].get();
  if (!start) return;

  ai_movement* u = place_unit(t, start->position(), glm::quat(1, 0, 0, 0), goal,
                              game_mode == mode::night);
  u->initilize();
  // Stored only once a unit is placed, so a turn given up on an empty slot leaves the last point
  // as it was.
  nm_pos_last_spawn = p;
  static constexpr const char* names[] = {"normal", "special", "sea"};
  owner_world().events().emit("spawn", {{"unit", u->unit_id},
                                        {"kind", u->uniqkey},
                                        {"point", p},
                                        {"spawner", names[int(which)]},
                                        {"health", u->health}});
}

// --- the end game ---

void aimanager::spawn_vanet_viraj() {
  // A commander dying after the match has ended (time-up loss, a menu) must not open the win.
  if (paused() || match_over()) return;
  // With nm_must_kill at 3, the start and the first two deaths place commanders and bring the
  // count to 2, 1 and 0; the third death finds 0 and opens the win menu.
  if (tedadchaleshspawn <= 0) {
    myui->openwinmenu();
    return;
  }
  if (jaspawnner.empty() || !spawnchalesh.build) return;
  auto& rng = owner_world().random();
  auto* point = jaspawnner[size_t(rng.range(0, int(jaspawnner.size())))].get();
  if (!point) return;
  enemy_template t{{"commander", "commander", ""}, {}, spawnchalesh};
  // Gets no target, because a commander picks its own points in start_commander.
  ai_movement* u = place_unit(t, point->position(), glm::quat(1, 0, 0, 0), {}, false);
  // Set before initilize so that the unit is already known as a commander while it initialises.
  u->is_vanet_chalesh = true;
  u->initilize();
  owner_world().events().emit("spawn", {{"unit", u->unit_id},
                                        {"kind", u->uniqkey},
                                        {"spawner", "commander"},
                                        {"health", u->health}});
  // Shown before the count drops, so the number includes the commander just placed: 3, then 2,
  // then 1.
  myui->show_msg_missile_end(std::to_string(tedadchaleshspawn) + std::string(commanders_left));
  --tedadchaleshspawn;
}

// Draws its three random numbers before any early return, so a turn that fires nothing uses up as
// many as one that does.
void aimanager::random_missile() {
  auto& rng = owner_world().random();
  const float x = float(rng.range(tune::random_missile_x_min, tune::random_missile_x_end));
  const float z = rng.range(tune::random_missile_z_min, tune::random_missile_z_max);
  const auto candidate = rain_candidates[size_t(rng.range(0, int(rain_candidates.size())))];
  if (!myui || !fire_random_missile) return;
  const strct_missile_details* record = find_missile_record(myui->all_items, candidate);
  if (!record) return;
  const glm::vec3 hit{x, 0, z};
  glm::vec3 start{x, tune::vertical_strike_height, z};
  // A vertical missile starts straight above its hit point, with the same x and z; any other flies
  // in from pos_missile_spawn. Both hit at height 0.
  if (!record->is_vertical) {
    auto* from = pos_missile_spawn.get();
    if (!from) return;
    start = from->position();
  }
  fire_random_missile(*record, start, hit);
}

// Gives the verdict at time-up. A score target decides at once, and reaching it exactly wins: with
// maxscor 500, 499 loses and 500 wins.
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
  // The win in this mode comes from the last commander's death, so running out of time first is a
  // loss.
  if (game_mode == mode::commonder) {
    myui->openlosemenu();
    return;
  }
  start_task(chk_remain_enemy(), "chk_remain_enemy");
}

// Repeats a scan until no live enemy is found, then opens the win menu. It gives no loss itself;
// it just ends if the match finishes some other way.
engine::task aimanager::chk_remain_enemy() {
  while (true) {
    bool any_alive = false;
    for (engine::object* o : owner_world().find_with_tag("enemy"))
      if (auto* u = o->get<ai_movement>(); u && u->alive()) any_alive = true;
    co_await engine::seconds{tune::win_scan_period};
    // Asked again after the wait, since the match may have ended or the HUD gone meanwhile, and
    // openwinmenu below needs the HUD. The win therefore comes one win_scan_period after the scan
    // that found nobody.
    if (match_over()) co_return;
    if (!any_alive) {
      myui->openwinmenu();
      co_return;
    }
  }
}

}  // namespace game
