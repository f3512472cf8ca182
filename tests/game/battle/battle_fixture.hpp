#pragma once
// A battle world as the game builds it: physics, navigation, a headless renderer and a real
// profile in a fresh folder, seeded by the battle run and then given the test's own level
// designs and enemy figures.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "engine/nav/nav_agent.hpp"
#include "engine/physics/collider.hpp"
#include "engine/prefs/profile_system.hpp"
#include "engine/render/render_system.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/level/battle_hud.hpp"
#include "game/battle/level/battle_run.hpp"
#include "game/battle/level/marzmanager.hpp"
#include "game/battle/level/timemanager.hpp"
#include "game/data/level_design.hpp"
#include "game/data/profile_keys.hpp"
#include "game/scenes/battle_scene.hpp"

namespace game::test {

class battle_test : public ::testing::Test {
protected:
  void TearDown() override {
    w_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A world with the systems and a profile prepared for a battle run of `level`.
  void make_world(int level = 0, uint64_t seed = 7) {
    TearDown();
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() /
           ("separ-battle-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    w_ = std::make_unique<engine::world>(seed);
    w_->log().set_echo(engine::log_type::exception);
    w_->events().capture(true);
    w_->add_system<engine::profile_system>(*w_, dir_ / "profile.db");
    w_->add_system<engine::render_system>(*w_, engine::render_options{});
    w_->add_system<engine::physics_system>(*w_);
    w_->add_system<engine::nav_system>(*w_);
    ASSERT_TRUE(prepare_battle_run(*w_, level));
  }

  // Plays `designs` (a level design document) at `level`, with the kinds' figures changed by
  // `figures` (key, score, health, speed) before the scene is built. Runs one frame: the
  // level is set up and its spawners run.
  void start(const std::string& designs, int level = 0,
             std::vector<strct_enemy_data> figures = {}) {
    make_world(level);
    if (testing::Test::HasFatalFailure()) return;
    prefs().set_string(keys::alldata_lvl, designs);
    if (!figures.empty()) {
      auto& p = prefs();
      float lo = p.get_float(keys::min_enemy_damage), hi = p.get_float(keys::max_enemy_damage);
      for (const auto& f : figures) {
        std::vector<strct_enemy_data> one{f};
        store_enemy_catalogue(p, one);
      }
      p.set_float(keys::min_enemy_damage, lo);
      p.set_float(keys::max_enemy_damage, hi);
    }
    build_battle_scene(*w_);
    w_->frame(1.0 / 60.0);
  }

  engine::world& w() { return *w_; }
  engine::pref_store& prefs() { return w_->find_system<engine::profile_system>()->store(); }
  template <class T> T& part(const char* object) {
    auto* o = w_->find(object);
    if (!o || !o->template get<T>()) {
      std::cerr << "the battle scene has no " << object << "\n";
      std::abort();
    }
    return *o->template get<T>();
  }
  aimanager& ai() { return part<aimanager>("aimanager"); }
  battle_hud& hud() { return part<battle_hud>("ui_game"); }
  marzmanager& border() { return part<marzmanager>("marz"); }
  timemanager& timer() { return part<timemanager>("timemanager"); }

  void run(double seconds) {
    const int frames = int(seconds * 60.0 + 0.5);
    for (int i = 0; i < frames; ++i) w_->frame(1.0 / 60.0);
  }

  std::vector<nlohmann::ordered_json> events(std::string_view ev) const {
    std::vector<nlohmann::ordered_json> out;
    for (const auto& e : w_->events().captured())
      if (e["ev"] == ev) out.push_back(e);
    return out;
  }

  // The live units (of one kind).
  std::vector<ai_movement*> units(std::string_view kind = {}) const {
    std::vector<ai_movement*> out;
    for (engine::object* o : w_->find_with_tag("enemy"))
      if (auto* u = o->get<ai_movement>(); u && u->alive() && (kind.empty() || u->uniqkey == kind))
        out.push_back(u);
    return out;
  }

  // A unit of `kind` placed by hand, heading for target point `lane`.
  ai_movement& place(const std::string& kind, glm::vec3 at, size_t lane = 0) {
    auto& d = ai();
    const enemy_template* t = d.vehicle_template(kind);
    if (!t)
      for (const auto& s : d.model_navy_spawn)
        if (s.entry.uniqkey == kind) t = &s;
    EXPECT_TRUE(t) << kind;
    ai_movement* u = d.place_unit(*t, at, glm::quat(1, 0, 0, 0), d.targettomove[lane], false);
    u->initilize();
    return *u;
  }

  std::filesystem::path dir_;
  std::unique_ptr<engine::world> w_;
};

// One design of the given mode and lists, as the server's document would carry it.
inline std::string design(int mode, std::vector<std::string> normal, std::vector<std::string> special = {},
                          std::vector<std::string> sea = {}, int game_time = 180, int spawn_in_sec = 4,
                          nlohmann::json extra = nlohmann::json::object()) {
  nlohmann::json d = {{"name", "test"},          {"mymode", mode},       {"spawn_in_sec", spawn_in_sec},
                      {"game_time", game_time},  {"list_normal_ai", normal}, {"list_especial_ai", special},
                      {"list_sea_ai", sea},      {"nm_ground", mode == 5 ? 4 : 1}, {"nm_track_snd", 1}};
  d.update(extra);
  return nlohmann::json::array({d}).dump();
}

}  // namespace game::test
