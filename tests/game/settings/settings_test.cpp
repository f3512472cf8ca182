// The settings panel and its manager in a world of their own: what a first start writes, what
// a later start shows, and what the controls store and apply.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "engine/audio/audio_system.hpp"
#include "engine/prefs/profile_system.hpp"
#include "engine/render/render_system.hpp"
#include "engine/ui/controls.hpp"
#include "engine/ui/ui_system.hpp"
#include "game/data/profile_keys.hpp"
#include "game/settings/setting_mngr.hpp"
#include "game/settings/settings_panel.hpp"
#include "tests/support/ui_tap.hpp"

using namespace game;

namespace {

// Each test calls open() once per simulated start of the game. The system pointers and mngr_
// belong to the current world and are replaced by every open(), so none may be kept across a
// second call.
class settings_test : public ::testing::Test {
protected:
  void TearDown() override {
    // The world goes before its directory, since its profile system works on a file there.
    w_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // A fresh world on the profile in dir_ (kept across calls), `before` run on the profile,
  // the settings installed and one frame run.
  void open(const std::function<void(engine::pref_store&)>& before = {}) {
    // The old world is dropped before a new one opens the same profile file.
    w_.reset();
    // The directory is made on the first call only, so a second open() in a test sees what the
    // first one stored, as a later start would.
    if (dir_.empty()) {
      std::random_device rd;
      dir_ = std::filesystem::temp_directory_path() / ("separ-settings-" + std::to_string(rd()) + std::to_string(rd()));
      std::filesystem::create_directories(dir_);
    }
    w_ = std::make_unique<engine::world>(3);
    w_->log().set_echo(engine::log_type::exception);
    w_->add_system<engine::profile_system>(*w_, dir_ / "profile.db");
    render_ = &w_->add_system<engine::render_system>(*w_, engine::render_options{});
    audio_ = &w_->add_system<engine::audio_system>(*w_, true);
    ui_ = &w_->add_system<engine::ui_system>(*w_, glm::ivec2{1920, 1080});
    // Runs before the settings are installed, so they find the seeded values when they start.
    if (before) before(prefs());
    mngr_ = install_settings(*w_);
    ASSERT_TRUE(mngr_);
    w_->frame(1.0 / 60.0);
  }
  engine::pref_store& prefs() { return w_->find_system<engine::profile_system>()->store(); }
  // What a later run reads: only what was flushed.
  engine::pref_store stored() { return engine::pref_store(dir_ / "profile.db"); }
  // False both for an element that does not exist and for one that is hidden, itself or through a
  // parent.
  bool shown(const char* name) {
    engine::object* o = ui_->find_element(name);
    return o && o->active_in_hierarchy();
  }
  void tap(const std::string& name) { separ_test::tap(*w_, *ui_, name); }
  // Sets the mark that a first start leaves behind. Values seeded without it would be replaced by
  // the defaults.
  static void later_run(engine::pref_store& p) { p.set_int(keys::first_setting_geraphic, 1); }

  std::filesystem::path dir_;
  std::unique_ptr<engine::world> w_;
  engine::render_system* render_ = nullptr;
  engine::audio_system* audio_ = nullptr;
  engine::ui_system* ui_ = nullptr;
  setting_mngr* mngr_ = nullptr;
};

}  // namespace

TEST_F(settings_test, a_first_start_writes_and_flushes_the_defaults_and_highlights_the_top_quality) {
  open();
  auto s = stored();
  EXPECT_EQ(s.get_int(keys::first_setting_geraphic), 1);
  EXPECT_EQ(s.get_int(keys::quality), 5);
  EXPECT_EQ(s.get_int(keys::effect), 1);
  EXPECT_EQ(s.get_int(keys::beutify), 1);
  EXPECT_EQ(s.get_int(keys::mute), 0);
  EXPECT_FLOAT_EQ(s.get_float(keys::musicvol), 1.f);
  EXPECT_EQ(render_->quality(), 5);
  // Buttons count from 0, so 2 is the last of the three and stands for level 5.
  EXPECT_EQ(mngr_->highlighted_button(), 2);
  EXPECT_TRUE(mngr_->Toggle_post.get()->is_on());
  EXPECT_TRUE(mngr_->Toggle_effect.get()->is_on());
  EXPECT_TRUE(mngr_->Toggle_snd.get()->is_on());
  EXPECT_FALSE(shown("panel_setting")) << "the panel waits to be opened";
}

TEST_F(settings_test, a_stored_quality_lights_its_button_and_levels_without_one_light_none) {
  // Only levels 0, 3 and 5 have a button. For 1, 2 and 4 the highlight is -1, but the renderer
  // must still get the stored level; it is not moved to the nearest button.
  for (const auto [level, button] : {std::pair{0, 0}, {1, -1}, {2, -1}, {3, 1}, {4, -1}, {5, 2}}) {
    // The capture copies the structured binding into an ordinary variable, because C++17 lambdas
    // cannot capture a binding by name.
    open([level = level](engine::pref_store& p) {
      later_run(p);
      p.set_int(keys::quality, level);
    });
    mngr_->open_panel_setting();
    EXPECT_TRUE(shown("panel_setting"));
    EXPECT_EQ(mngr_->highlighted_button(), button) << level;
    EXPECT_EQ(render_->quality(), level);
  }
}

TEST_F(settings_test, the_quality_buttons_store_apply_and_light_their_level) {
  open();
  mngr_->open_panel_setting();
  // A first start leaves the level at 5, so the taps go 5 to 0, 0 to 3 and 3 to 5. Each one is a
  // real change, and none can pass on a value left from before.
  for (const auto [button, level] : {std::pair{0, 0}, {1, 3}, {2, 5}}) {
    tap("btn_quality_" + std::to_string(button));
    // stored() opens the file afresh, so this passes only if the tap flushed the value at once.
    EXPECT_EQ(stored().get_int(keys::quality), level);
    EXPECT_EQ(render_->quality(), level);
    EXPECT_EQ(mngr_->highlighted_button(), button);
  }
  tap("btn_close_setting");
  EXPECT_FALSE(shown("panel_setting"));
}

TEST_F(settings_test, the_toggles_store_at_once_and_a_later_start_shows_them) {
  open();
  mngr_->open_panel_setting();
  tap("toggle_effect");
  tap("toggle_post");
  EXPECT_EQ(stored().get_int(keys::effect), 0);
  EXPECT_EQ(stored().get_int(keys::beutify), 0);
  // A second start on the same profile. The first-start mark is already 1, so the defaults must
  // not turn the two stored zeros back into ones.
  open();
  EXPECT_FALSE(mngr_->Toggle_effect.get()->is_on());
  EXPECT_FALSE(mngr_->Toggle_post.get()->is_on());
  EXPECT_EQ(stored().get_int(keys::first_setting_geraphic), 1) << "the defaults are written once";
}

TEST_F(settings_test, volume_and_sound_switch_reach_the_mixer_the_music_and_the_profile) {
  open();
  engine::object& music = w_->create("music");
  auto& src = music.add<engine::music_source>();
  // No battle connects the music here, so the test hands its own source to the manager, which
  // mutes it through this handle.
  mngr_->snd_mngr = src.handle<engine::music_source>();
  mngr_->open_panel_setting();
  // Setting the slider's value is enough to reach the mixer and the profile; no frame runs in
  // between.
  mngr_->sld_sound.get()->set_value(0.4f);
  EXPECT_FLOAT_EQ(audio_->volume("musicvol"), 0.4f);
  EXPECT_FLOAT_EQ(audio_->volume("effectvol"), 0.4f);
  EXPECT_FLOAT_EQ(stored().get_float(keys::musicvol), 0.4f);
  // The switch shows sound on while the profile stores mute, so the two are opposites: turning the
  // switch off stores 1.
  tap("toggle_snd");
  EXPECT_EQ(stored().get_int(keys::mute), 1);
  EXPECT_TRUE(src.mute());
  tap("toggle_snd");
  EXPECT_EQ(stored().get_int(keys::mute), 0);
  EXPECT_FALSE(src.mute());
  // Resetting takes the volume to 0, not back to the first-start default of 1.
  mngr_->reset_sld_snd(*mngr_->sld_sound.get());
  EXPECT_FLOAT_EQ(stored().get_float(keys::musicvol), 0.f);
}

TEST_F(settings_test, a_later_start_shows_the_stored_sound) {
  open([](engine::pref_store& p) {
    later_run(p);
    p.set_float(keys::musicvol, 0.3f);
    p.set_int(keys::mute, 1);
    p.set_int(keys::quality, 3);
  });
  // Reads 0.3 from the profile without the panel ever being opened, so the controls and the mixer
  // are set during the start itself.
  EXPECT_FLOAT_EQ(mngr_->sld_sound.get()->value(), 0.3f);
  EXPECT_FLOAT_EQ(audio_->volume("musicvol"), 0.3f);
  EXPECT_FALSE(mngr_->Toggle_snd.get()->is_on());
  EXPECT_EQ(render_->quality(), 3) << "the stored level is the renderer's from the start";
}
