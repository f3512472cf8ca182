#pragma once
// The menu scene as the program loads it (scene 1, with a stand-in battle as scene 2) in a
// headless world with a real profile in a fresh folder, no server, and taps on named UI
// objects as a player's; and a recording stand-in for the menu's screen, for the parts
// built without the menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/audio/audio_system.hpp"
#include "engine/platform/platform.hpp"
#include "engine/prefs/profile_system.hpp"
#include "engine/render/render_system.hpp"
#include "engine/ui/ui_system.hpp"
#include "game/data/first_play.hpp"
#include "game/data/profile_keys.hpp"
#include "game/data/safe_calculator.hpp"
#include "game/menu/menu.hpp"
#include "game/menu/menu_view.hpp"
#include "game/scenes/menu_scene.hpp"
#include "tests/support/ui_tap.hpp"

namespace game::test {

class menu_world : public ::testing::Test {
protected:
  void TearDown() override {
    w_.reset();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  // A fresh folder for the profile and the device id (the user's data folder points there).
  void make_dir() {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("separ-menu-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  }

  // The world's systems but the renderer, which `render` makes.
  void add_systems(const std::function<engine::render_system&(engine::world&)>& render) {
    w_ = std::make_unique<engine::world>(7);
    w_->log().set_echo(engine::log_type::exception);
    w_->events().capture(true);
    w_->add_system<engine::profile_system>(*w_, dir_ / "profile.db");
    render_ = &render(*w_);
    ui_ = &w_->add_system<engine::ui_system>(*w_, render_->screen_size());
    w_->add_system<engine::platform::platform_system>(*w_, true);
    if (with_audio_) w_->add_system<engine::audio_system>(*w_, true);
  }

  // Loads the menu as scene 1 after `before` seeded the profile, and runs two frames: the menu
  // has woken and started.
  void boot(const std::function<void(engine::pref_store&)>& before = {},
            const std::function<engine::render_system&(engine::world&)>& render = {}) {
    make_dir();
    add_systems(render ? render : [](engine::world& w) -> engine::render_system& {
      return w.add_system<engine::render_system>(w, engine::render_options{});
    });
    if (before) before(prefs());
    w_->clock().set_time_scale(0);  // the battle's pause, left behind
    w_->scenes().set_builder(engine::scene_manager::menu, "menu", build_menu_scene);
    w_->scenes().set_builder(engine::scene_manager::battle, "battle", [](engine::world& w) { w.create("battle_stub"); });
    w_->scenes().load(engine::scene_manager::menu);
    frame();
    frame();
  }

  void frame() { w_->frame(1.0 / 60.0); }
  void run(double seconds) {
    for (double t = 0; t < seconds; t += 1.0 / 60.0) frame();
  }

  engine::world& w() { return *w_; }
  engine::pref_store& prefs() { return w_->find_system<engine::profile_system>()->store(); }
  engine::ui_system& ui() { return *ui_; }
  game::menu& m() {
    engine::object* o = w_->find("menu");
    game::menu* found = o ? o->get<game::menu>() : nullptr;
    EXPECT_TRUE(found) << "no menu";
    return *found;
  }
  bool in_battle() { return w_->find("battle_stub") != nullptr; }

  bool shown(const std::string& name) {
    engine::object* o = ui_->find_element(name);
    return o && o->active_in_hierarchy();
  }
  // Shown or not: the text of the named element on the menu's canvases.
  std::string text_of(const std::string& name) {
    engine::object* o = nullptr;
    for (const auto& c : m().canvases)
      if (auto* root = c.get(); root && !o) o = root->find_child(name);
    auto* t = o ? o->get<engine::ui_text>() : nullptr;
    return t ? t->text : "<no text " + name + ">";
  }
  // Presses and releases at the centre of the named element, as a finger would.
  void tap(const std::string& name) {
    frame();
    separ_test::tap(*w_, *ui_, name);
  }

  // The captured events of one kind, in order.
  std::vector<nlohmann::ordered_json> events(std::string_view ev) {
    std::vector<nlohmann::ordered_json> out;
    for (const auto& e : w_->events().captured())
      if (e.value("ev", "") == ev) out.push_back(e);
    return out;
  }
  std::string last_alert() {
    auto a = events("alert");
    return a.empty() ? std::string() : a.back().value("text", "");
  }

  // The profile as a later run reads it: only what was flushed.
  int stored_int(std::string_view key) {
    engine::pref_store later(dir_ / "profile.db");
    return later.get_int(key);
  }

  std::filesystem::path dir_;
  std::unique_ptr<engine::world> w_;
  engine::render_system* render_ = nullptr;
  engine::ui_system* ui_ = nullptr;
  bool with_audio_ = false;
};

// What a part of the menu asked of the menu's screen. The panels registered under `panels` show
// one at a time, as the menu's do.
class recording_view : public menu_view {
public:
  std::map<int, engine::ref<engine::object>> panels;
  std::vector<int> shown_panels;
  std::vector<std::string> alerts;
  int uploads = 0, money_refreshes = 0, last_mission_refreshes = 0;

  int shown_panel() const { return shown_panels.empty() ? -1 : shown_panels.back(); }

  void show_panel(int index) override {
    shown_panels.push_back(index);
    for (auto& [i, p] : panels)
      if (auto* o = p.get()) o->set_active(i == index);
  }
  void show_alert_msg(std::string_view text) override { alerts.emplace_back(text); }
  void show_panel_update() override {}
  void show_panel_ban() override {}
  bool panel_ban_shown() const override { return false; }
  void toggle_guest_panel() override {}
  void set_interactable(std::string_view, bool) override {}
  std::string input_text(std::string_view) const override { return {}; }
  void set_txt_money() override { ++money_refreshes; }
  void set_txt_diamonds() override {}
  void set_txt_pl_name() override {}
  void set_txt_last_mission() override { ++last_mission_refreshes; }
  void set_all_txtinlvl() override {}
  void set_level_designs(std::vector<lvl_design>) override {}
  void missiles_changed() override {}
  void upload_profile() override { ++uploads; }
};

// A level design document of `count` levels, each on `ground` in `mode`.
inline std::string designs(int count, int mode = 0, int ground = 0) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) {
    if (i) out += ",";
    out += R"({"name":"l)" + std::to_string(i) + R"(","mymode":)" + std::to_string(mode) +
           R"(,"spawn_in_sec":4,"game_time":60,"list_normal_ai":["jeep"],"list_especial_ai":[],"list_sea_ai":[],)"
           R"("nm_must_kill":3,"key_especial_enemy_for_kill":"jeep","nm_ground":)" +
           std::to_string(ground) + R"(,"nm_track_snd":1})";
  }
  return out + "]";
}

// A signed-up player's profile: panel 1 at start.
inline void signed_up(engine::pref_store& p) {
  setsettingforfirstplay(p);
  p.set_int(keys::singup, 1);
}

}  // namespace game::test
