// The battle's sound with the full HUD: the level's track at the stored volume, the warning,
// the jingles, pause and mute, and what the mixer really puts out.
#include "../battle/hud_fixture.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "engine/audio/audio_system.hpp"
#include "game/settings/setting_mngr.hpp"
#include "game/settings/soundmngr.hpp"

using namespace game;
using namespace game::test;

namespace {

// Opens battles with sound and keeps pointers to the audio system and the sound manager.
// open_with_sound must run before src() or audio_ is used, and running it again replaces both
// pointers along with the battle.
class sound_test : public hud_test {
protected:
  // The battle of level 0 with the full HUD, the settings and the sound; `before` runs on the
  // profile.
  void open_with_sound(const std::function<void(engine::pref_store&)>& before = {}) {
    with_audio_ = true;
    // The settings come with the sound, since the stored volume and the mute switch reach the
    // music through them.
    scene_.settings = scene_.sound = true;
    open(0, {}, before);
    // A fatal failure in open() does not unwind this function, so it has to leave before it looks
    // into a world that may not be there.
    if (testing::Test::HasFatalFailure()) return;
    audio_ = w().find_system<engine::audio_system>();
    ASSERT_TRUE(audio_->available());
    snd_ = built_.sound.get();
    ASSERT_TRUE(snd_);
  }
  engine::music_source& src() { return *snd_->src.get(); }
  // The index of the level's track in soundmarahel, taken from the level's design.
  int track() { return game().ai.get()->design()->nm_track_snd; }

  engine::audio_system* audio_ = nullptr;
  soundmngr* snd_ = nullptr;
};

// SDL's disk driver writes what the mixer puts out into a file, at the pace of real time.
class disk_output {
public:
  // SDL reads these variables when the audio device is opened, so this object must exist before
  // the battle is.
  explicit disk_output(const std::filesystem::path& file) : file_(file) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  }
  // Unset again so that later tests in the same process do not write into this file.
  ~disk_output() {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }
  // The loudest 16-bit sample written so far, and how many were written.
  std::pair<int, size_t> peak() const {
    // Each call reads the file from its beginning. A last odd byte makes the read fail and is not
    // counted as a sample.
    std::ifstream in(file_, std::ios::binary);
    int16_t s = 0;
    int top = 0;
    size_t n = 0;
    while (in.read(reinterpret_cast<char*>(&s), sizeof s)) {
      // Widened to int first, because the magnitude of -32768 is 32768, which does not fit in 16
      // bits.
      top = std::max(top, std::abs(int(s)));
      ++n;
    }
    return {top, n};
  }

private:
  std::filesystem::path file_;
};

}  // namespace

TEST_F(sound_test, the_level_plays_its_track_then_the_warning_and_the_win_jingle_once) {
  open_with_sound();
  // One clip slot for each battlefield track keeps the level's track number a valid index below.
  ASSERT_EQ(snd_->soundmarahel.size(), game().music.size());
  for (const auto& clip : snd_->soundmarahel) EXPECT_TRUE(clip) << "every battlefield track has its file";
  EXPECT_FALSE(src().is_playing()) << "no music before the match";
  start_match();
  EXPECT_TRUE(src().is_playing());
  EXPECT_EQ(src().clip, snd_->soundmarahel[size_t(track())]);
  EXPECT_TRUE(src().loop);

  tap("btn_pause");
  EXPECT_TRUE(audio_->music_paused());
  tap("btn_resume");
  EXPECT_FALSE(audio_->music_paused());
  EXPECT_TRUE(src().is_playing());

  // The timer's hook is called directly, so the test need not play until the warning is due. It
  // swaps the clip on the same source that carried the level's music.
  timer().start_30_sec();
  EXPECT_EQ(src().clip, snd_->snd_sound30);
  EXPECT_TRUE(src().loop) << "the warning keeps the looping as it was";
  EXPECT_TRUE(src().is_playing());

  game().openwinmenu();
  EXPECT_EQ(src().clip, snd_->snd_win);
  // The jingle must turn off the looping that the track and the warning left on, or it would
  // repeat.
  EXPECT_FALSE(src().loop);
  EXPECT_TRUE(src().is_playing());
}

TEST_F(sound_test, the_loss_plays_its_jingle) {
  open_with_sound();
  start_match();
  game().openlosemenu();
  EXPECT_EQ(src().clip, snd_->snd_loose);
  EXPECT_FALSE(src().loop);
}

TEST_F(sound_test, the_stored_volume_reaches_the_mixer_and_mute_holds_at_any_volume) {
  open_with_sound([](engine::pref_store& p) {
    // Marks the profile as already started. Without it the settings would treat this as a first
    // start and write their defaults over the volume stored on the next line.
    p.set_int(keys::first_setting_geraphic, 1);
    p.set_float(keys::musicvol, 0.6f);
  });
  start_match();
  EXPECT_FLOAT_EQ(audio_->volume("musicvol"), 0.6f);
  // The one stored value drives both mixer channels.
  EXPECT_FLOAT_EQ(audio_->volume("effectvol"), 0.6f);
  EXPECT_FALSE(src().mute());

  open_with_sound([](engine::pref_store& p) {
    p.set_int(keys::first_setting_geraphic, 1);
    p.set_int(keys::mute, 1);
    p.set_float(keys::musicvol, 0.8f);
  });
  start_match();
  EXPECT_TRUE(src().mute());
  auto* settings = built_.settings.get();
  // Both ways of applying a volume are run at silence, half and full, and none of them may lift
  // the mute.
  for (float v : {0.f, 0.5f, 1.f}) {
    settings->change_vol(v);
    snd_->set_vol();
    EXPECT_TRUE(src().mute()) << v;
  }
}

TEST_F(sound_test, effect_sounds_answer_launches_blasts_kills_and_panels) {
  open_with_sound();
  // effect_sounds sits on the same object as the sound manager.
  auto* fx = snd_->owner().get<effect_sounds>();
  ASSERT_TRUE(fx);
  for (const char* ev : {"launch", "explosion", "death", "shoot_down", "panel"}) EXPECT_TRUE(fx->clip_for(ev)) << ev;
  // An event without a sound yields no clip, so the checks above cannot pass just because every
  // name gets one.
  EXPECT_FALSE(fx->clip_for("spawn"));
}

TEST_F(sound_test, the_mixer_puts_out_sound_and_silence_when_muted) {
  struct row {
    int mute;
    bool audible;
  };
  for (const row r : {row{0, true}, row{1, false}}) {
    // The process id and the mute value keep parallel runs and the two rows in separate files.
    const auto file = std::filesystem::temp_directory_path() /
                      ("separ-disk-audio-" + std::to_string(::getpid()) + "-" + std::to_string(r.mute) + ".raw");
    std::filesystem::remove(file);
    {
      // Built before the battle so that the device opens on the disk driver; the end of the block
      // restores the environment before the next row.
      disk_output out(file);
      open_with_sound([&](engine::pref_store& p) {
        p.set_int(keys::first_setting_geraphic, 1);
        p.set_int(keys::mute, r.mute);
        p.set_float(keys::musicvol, 1.f);
      });
      ASSERT_EQ(audio_->driver(), "disk");
      start_match();
      // Real time has to pass, because the driver writes at playback speed. At 44100 Hz a single
      // channel would give 26460 samples in 600 ms, well over the 10000 asked for below.
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
      // The framework calls TearDown again after the test, so it has to stand being called more
      // than once.
      TearDown();  // closes the device, which ends the file
      const auto [peak, samples] = out.peak();
      // An empty file would also give a peak of 0, so the muted row means something only once
      // samples are known to have been written.
      EXPECT_GT(samples, 10000u) << "the mixer ran";
      if (r.audible) EXPECT_GT(peak, 1000) << "the level's music is heard";
      else EXPECT_EQ(peak, 0) << "muted music is silence";
    }
    std::filesystem::remove(file);
  }
}
