#pragma once
// A battle world with the UI system and the full HUD, as the program builds it, and taps on
// named UI objects as a player's.
#include "battle_fixture.hpp"

#include "engine/audio/audio_system.hpp"
#include "engine/net/web_system.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/ui_system.hpp"
#include "game/battle/hud/ui_game.hpp"
#include "game/battle/launch/launcher_bar.hpp"
#include "game/battle/launch/mooshaki_spawner.hpp"
#include "game/data/first_play.hpp"
#include "game/data/safe_calculator.hpp"
#include "tests/support/ui_tap.hpp"

namespace game::test {

class hud_test : public battle_test {
protected:
  // The battle of `level` built with `scene_` (the full HUD), two frames run: the choice panel
  // is open. `designs` replaces the level designs when given; `before` runs on the profile
  // before the scene.
  void open(int level = 0, const std::string& designs = {},
            const std::function<void(engine::pref_store&)>& before = {}) {
    make_world(level);
    if (testing::Test::HasFatalFailure()) return;
    setsettingforfirstplay(prefs());
    prefs().set_int(keys::myselectedlvl, level);
    if (!designs.empty()) prefs().set_string(keys::alldata_lvl, designs);
    if (before) before(prefs());
    auto* render = w().find_system<engine::render_system>();
    ui_ = &w().add_system<engine::ui_system>(w(), render->screen_size());
    if (with_web_) w().add_system<engine::web_system>(w());
    if (with_audio_) w().add_system<engine::audio_system>(w(), true);
    built_ = make_battle_scene(w(), scene_);
    w().frame(1.0 / 60.0);
    w().frame(1.0 / 60.0);
  }

  ui_game& game() { return part<ui_game>("ui_game"); }
  engine::ui_system& ui() { return *ui_; }

  bool shown(const char* name) {
    engine::object* o = ui_->find_element(name);
    return o && o->active_in_hierarchy();
  }
  // Presses and releases at the centre of the named element, as a finger would.
  void tap(const std::string& name) {
    w().frame(1.0 / 60.0);
    separ_test::tap(w(), *ui_, name);
  }
  // Leaves the choice panel and the hint: the match runs.
  void start_match() {
    if (shown("panel_new_enemy")) tap("btn_close_new_enemy");
    tap("btn_close_choose_missile");
    tap("btn_close_hint");
  }
  std::vector<std::string> launcher_kinds() {
    std::vector<std::string> out;
    for (auto& l : game().bar.get()->list_missile_selected)
      if (auto* s = l.get()) out.push_back(s->uniqkey);
    return out;
  }
  std::string kind(size_t i) { return game().all_items.missiles[i].uniq_key; }

  // The profile as a later run reads it: only what was flushed.
  int stored_int(std::string_view key) {
    engine::pref_store later(dir_ / "profile.db");
    return later.get_int(key);
  }

  engine::ui_system* ui_ = nullptr;
  bool with_web_ = false;
  bool with_audio_ = false;
  battle_scene_options scene_{.hud = battle_hud_kind::full};
  battle_scene built_;
};

// A level design of `mode` with one normal kind.
inline std::string level_json(int mode, int game_time = 60, const std::string& extra = {}) {
  return R"({"name":"t","mymode":)" + std::to_string(mode) + R"(,"spawn_in_sec":4,"game_time":)" +
         std::to_string(game_time) + R"(,"list_normal_ai":["jeep"],"list_especial_ai":[],"list_sea_ai":[],)"
         R"("nm_must_kill":3,"key_especial_enemy_for_kill":"jeep","nm_ground":0,"nm_track_snd":0)" + extra + "}";
}
// A level design document of that one level.
inline std::string one_level(int mode, int game_time = 60, const std::string& extra = {}) {
  return "[" + level_json(mode, game_time, extra) + "]";
}

}  // namespace game::test
