// The battle at a held number of live units with a steady stream of missiles, and a whole
// self-playing match: the game's own systems, the battle scene the headless game builds, the
// level's enemy templates placed through the director, missiles fired through the launcher
// bar's hook. One core, headless, fixed frame time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/nav/nav_agent.hpp"
#include "engine/prefs/profile_system.hpp"
#include "game/app/game_systems.hpp"
#include "game/app/quit_after_match.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/level/battle_hud.hpp"
#include "game/battle/level/battle_run.hpp"
#include "game/battle/launch/launcher_factory.hpp"
#include "game/battle/level/marzmanager.hpp"
#include "game/battle/level/timemanager.hpp"
#include "game/scenes/scenes.hpp"

namespace game {
namespace {

constexpr double frame_time = 1.0 / 60.0;
// The launcher's basic missile at about the rate a player keeps up. Each kill leaves a wreck on
// the mesh for its lifetime, so the crowd holds more agents than live units.
constexpr const char* missile_kind = "oghab";
constexpr double missiles_per_second = 3.0;
// Every run covers the same ten seconds of game time after two of warm-up (the first path
// requests drain), so that a seed gives the same battle and sizes compare over equal spans. A
// sanitizer build runs this only to find faults, many times slower: a short span does there.
#if defined(__SANITIZE_ADDRESS__)
constexpr int warm_up_frames = 12, timed_frames = 60;
#else
constexpr int warm_up_frames = 120, timed_frames = 600;
#endif

double peak_memory_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// A battle world as `separ --headless --battle N` builds it, in a profile of its own.
class battle_world {
public:
  explicit battle_world(uint64_t seed = 1, int level = 0) {
    dir_ = std::filesystem::temp_directory_path() /
           ("separ-battle-bench-" + std::to_string(::getpid()) + "-" + std::to_string(seed));
    std::filesystem::create_directories(dir_);
    w_ = std::make_unique<engine::world>(seed);
    system_options o;
    o.headless = true;
    ok_ = add_game_systems(*w_, o, dir_ / "profile.db");
    if (!ok_) return;
    register_scenes(*w_, true);
    ok_ = prepare_battle_run(*w_, level);
    if (!ok_) return;
    w_->scenes().load(engine::scene_manager::battle);
    // The scene is built at the end of the first frame and its director starts in the next.
    for (int i = 0; i < 3; ++i) w_->frame(frame_time);
    engine::object* ai = w_->find("aimanager");
    ai_ = ai ? ai->get<aimanager>() : nullptr;
    ok_ = ai_ != nullptr;
  }
  ~battle_world() {
    w_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  bool ok() const { return ok_; }
  engine::world& w() { return *w_; }
  aimanager& ai() { return *ai_; }

private:
  std::filesystem::path dir_;
  std::unique_ptr<engine::world> w_;
  aimanager* ai_ = nullptr;
  bool ok_ = false;
};

// Keeps `units` enemies alive: the director's own spawners are off, dead or crossed units are
// replaced at the spawn row, and missiles fly at random live units from the launch point.
class held_battle {
public:
  held_battle(battle_world& b, int units) : b_(b), units_(units) {
    aimanager& ai = b_.ai();
    ai.cancel_all_spawner();
    if (auto* m = ai.marz_mngr.get()) m->maxenemycount = 1 << 30;  // crossings never lose
    if (auto* t = b_.w().find("timemanager"))
      if (auto* tm = t->get<timemanager>()) tm->time = 1 << 30;  // the match never times out
    battle_hud* hud = ai.myui.get();
    launcher_bar* bar = hud ? build_launcher_bar(b_.w(), *hud, ai) : nullptr;
    if (hud && bar)
      if (const auto* r = find_missile_record(hud->all_items, missile_kind)) missile_ = *r;
    const lvl_design* d = ai.design();
    if (d)
      for (const auto& key : d->list_normal_ai)
        if (const enemy_template* t = ai.vehicle_template(key)) kinds_.push_back(t);
    // The first units stand spread over the whole route, as a long-running match has them.
    while (int(live_.size()) < units_ && !kinds_.empty()) place(float(b_.w().random().range(0.f, 0.85f)));
  }

  bool ok() const { return !kinds_.empty() && missile_.has_value(); }
  int live() const { return int(live_.size()); }

  void frame() {
    std::erase_if(live_, [](const engine::ref<ai_movement>& r) {
      const ai_movement* u = r.get();
      return !u || !u->alive();
    });
    while (int(live_.size()) < units_) place(float(b_.w().random().range(0.f, 0.15f)));
    fire_due_ += missiles_per_second * frame_time;
    for (; fire_due_ >= 1.0 && !live_.empty(); fire_due_ -= 1.0) fire();
    b_.w().frame(frame_time);
  }

private:
  // A unit of a drawn kind `along` the way from a spawn point to a target point.
  void place(float along) {
    aimanager& ai = b_.ai();
    auto& rng = b_.w().random();
    const size_t lanes = std::min(ai.jaspawnner.size(), ai.targettomove.size());
    const auto* from = ai.jaspawnner[size_t(rng.range(0, int(lanes)))].get();
    auto goal = ai.targettomove[size_t(rng.range(0, int(lanes)))];
    const auto* to = goal.get();
    if (!from || !to) return;
    glm::vec3 at = from->position() + (to->position() - from->position()) * along;
    at.x += rng.range(-5.f, 5.f);
    at.z += rng.range(-2.f, 2.f);
    auto* nav = b_.w().find_system<engine::nav_system>();
    if (auto snapped = nav ? nav->nearest_point(at, 6.f, "ground") : std::nullopt) at = *snapped;
    const enemy_template& t = *kinds_[size_t(rng.range(0, int(kinds_.size())))];
    ai_movement* u = ai.place_unit(t, at, glm::quat(1, 0, 0, 0), goal, false);
    u->initilize();
    live_.push_back(u->handle<ai_movement>());
  }

  void fire() {
    aimanager& ai = b_.ai();
    const auto* from = ai.pos_missile_spawn.get();
    const ai_movement* u = live_[size_t(b_.w().random().range(0, int(live_.size())))].get();
    if (!from || !u || !ai.fire_random_missile) return;
    glm::vec3 hit = u->owner().position();
    hit.y = 0;
    ai.fire_random_missile(*missile_, from->position(), hit);
  }

  battle_world& b_;
  int units_;
  std::vector<const enemy_template*> kinds_;
  std::optional<strct_missile_details> missile_;
  std::vector<engine::ref<ai_movement>> live_;
  double fire_due_ = 0;
};

void report_costs(benchmark::State& state, const engine::frame_costs& c) {
  const double frames = double(std::max<uint64_t>(c.frames, 1));
  auto ms = [&](double seconds) { return seconds * 1000.0 / frames; };
  using p = engine::frame_costs;
  state.counters["frame_ms"] = ms(c.total);
  state.counters["fps"] = frames / c.total;
  state.counters["realtime"] = frames * frame_time / c.total;
  state.counters["physics_ms"] = ms(c.system_seconds("engine::physics_system"));
  state.counters["nav_ms"] = ms(c.system_seconds("engine::nav_system"));
  state.counters["update_ms"] = ms(c.parts[p::starts] + c.parts[p::fixed_update] + c.parts[p::update] +
                                   c.parts[p::repeats] + c.parts[p::tasks]);
  state.counters["late_ms"] = ms(c.parts[p::late_update]);
  state.counters["ui_ms"] = ms(c.system_seconds("engine::ui_system") + c.system_seconds("engine::ui_window_link"));
  state.counters["render_ms"] = ms(c.system_seconds("engine::render_system"));
  state.counters["end_ms"] = ms(c.parts[p::end_of_frame]);
  state.counters["peak_mb"] = peak_memory_mb();
}

// One iteration is one frame; the cost split covers exactly the timed frames.
void BM_HeldBattle(benchmark::State& state) {
  battle_world b;
  if (!b.ok()) return state.SkipWithError("the battle scene did not build");
  held_battle battle(b, int(state.range(0)));
  if (!battle.ok()) return state.SkipWithError("no enemy kinds or missile record for level 0");
  for (int i = 0; i < warm_up_frames; ++i) battle.frame();
  b.w().measure_costs(true);
  for (auto _ : state) battle.frame();
  state.counters["units"] = battle.live();
  if (auto* nav = b.w().find_system<engine::nav_system>(); nav && nav->crowd())
    state.counters["agents"] = double(nav->crowd()->agent_count());  // the wrecks too
  report_costs(state, *b.w().costs());
}
BENCHMARK(BM_HeldBattle)->Arg(50)->Arg(200)->Arg(1000)->Arg(5000)->Iterations(timed_frames)->Unit(benchmark::kMillisecond);

// Level 0 as `separ --headless --battle 0` plays it, for `range(0)` seconds of game time.
void BM_WholeMatch(benchmark::State& state) {
  for (auto _ : state) {
    battle_world b;
    if (!b.ok()) return state.SkipWithError("the battle scene did not build");
    b.w().measure_costs(true);
    const int frames = int(double(state.range(0)) / frame_time + 0.5);
    for (int i = 0; i < frames && !b.w().quit_requested(); ++i) b.w().frame(frame_time);
    report_costs(state, *b.w().costs());
  }
}
BENCHMARK(BM_WholeMatch)->Arg(180)->Iterations(1)->Unit(benchmark::kMillisecond);

// Level `range(0)` of the default catalogue as `separ --headless --battle N` plays it by itself:
// until two seconds after its match ends. Score and special levels run on past their game time
// (up to 24 s in the default catalogue); the victory parade has no end and stops half a minute
// after its game time. `BM_Level` times the frames as the game runs them, without the cost
// split, whose clock reads around every phase and system cost a frame this short about a
// tenth; `BM_LevelSplit` has the split's counters for a few levels.
void play_level(benchmark::State& state, bool split) {
  for (auto _ : state) {
    battle_world b(1, int(state.range(0)));
    if (!b.ok()) return state.SkipWithError("the battle scene did not build");
    const lvl_design* d = b.ai().design();
    const double length = (d ? d->game_time : 180) + 30.0;
    b.w().add_system<quit_after_match>(b.w());
    if (split) b.w().measure_costs(true);
    const int most = int(length / frame_time + 0.5);
    int frames = 0;
    const auto started = std::chrono::steady_clock::now();
    for (; frames < most && !b.w().quit_requested(); ++frames) b.w().frame(frame_time);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (split) {
      report_costs(state, *b.w().costs());
    } else {
      state.counters["frame_ms"] = wall * 1000.0 / std::max(frames, 1);
      state.counters["realtime"] = frames * frame_time / wall;
      state.counters["peak_mb"] = peak_memory_mb();
    }
    state.counters["game_s"] = frames * frame_time;
    if (auto* nav = b.w().find_system<engine::nav_system>(); nav && nav->crowd())
      state.counters["crowd_room"] = double(nav->crowd()->capacity());
  }
}
void BM_Level(benchmark::State& state) { play_level(state, false); }
void BM_LevelSplit(benchmark::State& state) { play_level(state, true); }
BENCHMARK(BM_Level)->DenseRange(0, 59)->Iterations(1)->Unit(benchmark::kMillisecond);
// A plain level and the score levels.
BENCHMARK(BM_LevelSplit)->Arg(0)->Arg(6)->Arg(21)->Arg(39)->Arg(57)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace game
BENCHMARK_MAIN();
