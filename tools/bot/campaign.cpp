#include "tools/bot/campaign.hpp"

#include <algorithm>
#include <chrono>

#include "engine/core/runner.hpp"
#include "engine/prefs/profile_system.hpp"
#include "game/app/game_systems.hpp"
#include "game/battle/level/battle_run.hpp"
#include "game/battle/field/battlefield_layout.hpp"
#include "game/battle/level/marzmanager.hpp"
#include "game/battle/level/timemanager.hpp"
#include "game/data/catalogue.hpp"
#include "game/data/first_play.hpp"
#include "game/data/level_design.hpp"
#include "game/data/profile_keys.hpp"
#include "game/menu/missile_shop.hpp"
#include "game/scenes/scenes.hpp"
#include "tools/bot/bot_player.hpp"

namespace bot {

namespace {

// Extra run time beyond the level's own, for the last units and the verdict; a run that needs
// more has hung.
constexpr double spare_seconds = 240;
// The first kind's stock the bot takes into a commander hunt: some 30 rockets go into each
// commander, turning as it roams, and a hunt lost for want of them is lost for good.
constexpr int hunt_stock = 60, hunt_stock_per_commander = 40;

struct campaign_data {
  game::game_content content;
  std::vector<game::lvl_design> levels;
  std::vector<game::strct_enemy_data> enemy_figures;
  game::battlefield_layout layout;
};

bool load(campaign_data& d, std::string& error) {
  const auto dir = game::content_dir();
  auto content = game::load_content(dir);
  if (!content) {
    error = content.error;
    return false;
  }
  d.content = std::move(*content.value);
  auto enemies_text = game::read_content_file(dir / "server" / "enemies.json");
  auto enemies = game::parse_enemy_catalogue(enemies_text ? *enemies_text : std::string());
  auto layout_text = game::read_content_file(dir / "battlefield.json");
  auto layout = game::parse_battlefield_layout(layout_text ? *layout_text : std::string());
  if (!enemies || !layout) {
    error = "the server's default catalogues or the battlefield cannot be read";
    return false;
  }
  d.enemy_figures = std::move(*enemies.value);
  d.layout = std::move(*layout.value);
  return true;
}

// What a campaign's files are told apart by when the same seed is played with other hands.
std::string hand_suffix(const handicap& h) { return h.active() ? "-" + h.name : std::string(); }

uint64_t run_seed(int seed, int level, int attempt) {
  return uint64_t(seed) * 1000003ull + uint64_t(level) * 101ull + uint64_t(attempt);
}

std::vector<game::strct_missile_details> shop_records(const campaign_data& d, const engine::pref_store& prefs) {
  std::vector<game::strct_missile_details> r = d.content.missiles.missiles;
  game::set_variable_missile_data(prefs, r);
  return r;
}

// The stock the bot keeps of a kind it can buy: enough for a level of steady use.
int wanted_stock(const game::strct_missile_details& m, bool sea_ahead) {
  if (m.is_ajdar) return sea_ahead ? 2 * m.give_count_missile : 0;
  if (m.uniq_key == "oghab") return 3 * m.give_count_missile;
  return 2 * m.give_count_missile;
}

// Damage bought per coin, counting the blast's reach: what a careful player buys first.
float worth(const game::strct_missile_details& m) {
  const float per_pack = m.damage * float(std::max(m.multiply, 1)) * float(m.give_count_missile) * (1.f + m.radius / 8.f);
  return per_pack / float(std::max(m.nm_money_need, 1));
}

void shop(const campaign_data& d, game::profile& p, int next_level) {
  auto records = shop_records(d, p.prefs);
  // The hunt hands out only the first kind's launcher: stock it first, whatever else waits.
  const bool hunt_next = next_level < int(d.levels.size()) &&
                         d.levels[size_t(next_level)].mymode == game::lvl_design::chalesh_mode::commonder;
  const int for_the_hunt =
      hunt_next ? std::max(hunt_stock, hunt_stock_per_commander * d.levels[size_t(next_level)].nm_must_kill) : 0;
  if (hunt_next && !records.empty())
    for (int guard = 0; guard < 20 && p.prefs.get_int(records.front().uniq_key + "_count") < for_the_hunt; ++guard)
      if (game::buy_with_money(p, records.front()).outcome != game::buy_outcome::bought) break;
  bool sea_ahead = false;
  for (int l = next_level; l < int(d.levels.size()) && l < next_level + 4; ++l)
    sea_ahead |= d.levels[size_t(l)].mymode == game::lvl_design::chalesh_mode::sea;
  for (int guard = 0; guard < 200; ++guard) {
    const game::strct_missile_details* pick = nullptr;
    for (const auto& m : records) {
      if (m.must_externalbuy || game::chk_lock_missile(p.prefs, m)) continue;
      if (p.prefs.get_int(m.uniq_key + "_count") >= wanted_stock(m, sea_ahead)) continue;
      if (p.prefs.get_int(game::keys::money) < m.nm_money_need) continue;
      if (!pick || worth(m) > worth(*pick)) pick = &m;
    }
    if (!pick || game::buy_with_money(p, *pick).outcome != game::buy_outcome::bought) break;
  }
}

bool fresh_profile(const std::filesystem::path& path, std::string& error) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  engine::world w(1);
  game::system_options so;
  so.headless = true;
  if (!game::add_game_systems(w, so, path)) {
    error = "cannot open the profile " + path.string();
    return false;
  }
  auto& prefs = w.find_system<engine::profile_system>()->store();
  game::setsettingforfirstplay(prefs);
  if (!game::seed_default_catalogues(w)) {
    error = "the default catalogues cannot be stored";
    return false;
  }
  game::set_first_item(prefs);
  return w.find_system<engine::profile_system>()->flush();
}

attempt_result play_level(const campaign_data& d, const knowledge& know, const std::filesystem::path& profile,
                          const campaign_options& opts, int level, int attempt) {
  const int seed = opts.seed;
  const std::filesystem::path& events_dir = opts.events_dir;
  attempt_result r;
  r.level = level, r.seed = seed, r.attempt = attempt, r.handicap = opts.handicap.name;
  const game::lvl_design& design = d.levels[size_t(level)];
  r.mode = int(design.mymode);
  const auto started = std::chrono::steady_clock::now();

  engine::world w(run_seed(seed, level, attempt));
  if (!events_dir.empty())
    w.events().open((events_dir / ("seed-" + std::to_string(seed) + hand_suffix(opts.handicap) + "-level-" +
                                   std::to_string(level) + "-try-" + std::to_string(attempt) + ".jsonl")).string());
  game::system_options so;
  so.headless = true;
  if (!game::add_game_systems(w, so, profile)) return r;
  auto& prefs = w.find_system<engine::profile_system>()->store();
  prefs.set_int(game::keys::myselectedlvl, level);
  w.find_system<engine::profile_system>()->flush();

  const int listener = w.events().listen([&](const nlohmann::ordered_json& e) {
    const std::string ev = e.value("ev", "");
    if (ev == "cross" && e.value("counted", false)) ++r.crossings;
    if (ev == "launch") r.missiles += e.value("missiles", 0) + e.value("aircraft", 0);
    if (ev == "match_end") {
      r.money = e.value("money", 0);
      // What the border counter used up: counted crossings, and also the ambulances and, in the
      // hunt, the unmarked units that were destroyed, which count as crossings without one.
      if (engine::object* o = w.find("marz"))
        if (auto* m = o->get<game::marzmanager>(); m && m->maxenemycount > 0)
          r.crossings = std::max(r.crossings, m->maxenemycount - m->enemycount);
      if (engine::object* o = w.find("timemanager"))
        if (auto* t = o->get<game::timemanager>()) r.time_left = t->time;
    }
  });

  game::register_scenes(w, false);
  w.scenes().load(engine::scene_manager::battle);
  engine::object& bot_object = w.create("bot");
  w.keep_across_scenes(bot_object);
  auto& player = bot_object.add<bot_player>();
  player.know = &know;
  player.map_mode = mode(int(design.mymode));
  player.rules = opts.handicap;
  player.hand_seed = run_seed(seed, level, attempt);
  engine::ref<bot_player> handle = player.handle<bot_player>();

  engine::run_options run;
  run.headless = true;
  run.seconds = double(design.game_time) + spare_seconds;
  engine::run_frames(w, run);
  w.application_quit();
  if (auto* p = handle.get()) {
    r.ended = p->outcome.ended;
    r.won = p->outcome.won || p->outcome.left;
    r.shots = p->outcome.shots;
  }
  w.events().unlisten(listener);
  auto* profile_system = w.find_system<engine::profile_system>();
  profile_system->flush();
  r.stars = profile_system->store().get_int(game::keys::level_stars(level));
  r.all_stars = profile_system->store().get_int(game::keys::all_diamonds);
  r.game_seconds = w.clock().time();
  r.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return r;
}

// The shop visit between two levels: the shop works on the profile store alone, so no world
// (window, sound, navigation) is built for it.
int visit_shop(const campaign_data& d, const std::filesystem::path& profile, int next_level) {
  engine::pref_store prefs(profile);
  game::profile p{prefs, [] {}};
  shop(d, p, next_level);
  prefs.flush();
  return prefs.get_int(game::keys::money);
}

}  // namespace

bool run_campaign(const campaign_options& o, std::string& error) {
  campaign_data d;
  if (!load(d, error)) return false;
  std::filesystem::create_directories(o.work_dir);
  const auto profile = o.work_dir / ("campaign-" + std::to_string(o.seed) + hand_suffix(o.handicap) + ".db");
  if (!fresh_profile(profile, error)) return false;

  std::vector<game::strct_missile_details> figures;
  {
    engine::pref_store prefs(profile);
    figures = shop_records(d, prefs);
    // The plan follows the designs the battle will play: those the profile now caches.
    d.levels = game::load_level_cache(prefs, d.content.builtin_levels);
  }
  if (o.last_level >= int(d.levels.size())) {
    error = "there are " + std::to_string(d.levels.size()) + " levels";
    return false;
  }
  const knowledge know = make_knowledge(d.content, figures, d.enemy_figures, d.layout.missile_spawn,
                                        d.layout.border.center.z, d.layout.end_volume_retreat.center.z);
  // The visit after a try shops for the level that comes next; one more visit before it would
  // find nothing left to buy.
  int shopped_for = -1;
  for (int level = 0; level <= o.last_level; ++level) {
    if (shopped_for != level) visit_shop(d, profile, level);
    for (int attempt = 1; attempt <= o.attempts; ++attempt) {
      attempt_result r = play_level(d, know, profile, o, level, attempt);
      shopped_for = level + (r.won ? 1 : 0);
      r.bank = visit_shop(d, profile, shopped_for);
      if (level >= o.first_level && o.on_attempt) o.on_attempt(r);
      if (r.won) break;
    }
  }
  return true;
}

}  // namespace bot
