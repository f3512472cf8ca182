/*
 * Checks music control, effect playback, volume limits and failed loads on an audio system that
 * the first test expects to report the "dummy" driver. The sound is a tone generated on the spot,
 * so no recorded asset is needed. The fixture gives each test process its own directory, made
 * before a test body and deleted after it, and the loaders read their files from there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/audio/audio_system.hpp"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// A second of a 440 Hz tone as 16-bit mono WAV.
fs::path write_tone(const fs::path& dir) {
  fs::path p = dir / "tone.wav";
  const uint32_t rate = 22050, n = rate;
  std::ofstream f(p, std::ios::binary);
  // Copies the value's bytes in memory order, so the header comes out as valid WAV on a
  // little-endian host.
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF", 4);
  // The RIFF size leaves out the first 8 bytes: 36 bytes of remaining header plus 22050 samples of
  // 2 bytes make 44136.
  u32(36 + n * 2);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  f.write("data", 4);
  u32(n * 2);
  for (uint32_t i = 0; i < n; ++i) u16(uint16_t(int16_t(8000 * std::sin(2 * M_PI * 440 * i / rate))));
  return p;
}

struct audio_fixture : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("separ-audio-" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
};

}  // namespace

TEST_F(audio_fixture, headless_music_plays_pauses_resumes_and_stops_on_the_dummy_driver) {
  world w;
  w.log().set_echo(log_type::exception);
  auto& audio = w.add_system<audio_system>(w, true);
  ASSERT_TRUE(audio.available());
  EXPECT_EQ(audio.driver(), "dummy");

  object& o = w.create("snd");
  auto& src = o.add<music_source>();
  src.clip = audio.load_music(write_tone(dir));
  ASSERT_TRUE(src.clip);
  src.play();
  EXPECT_TRUE(src.is_playing());
  src.pause();
  EXPECT_FALSE(src.is_playing());
  EXPECT_TRUE(audio.music_paused());
  src.resume();
  EXPECT_TRUE(src.is_playing());
  src.stop();
  EXPECT_FALSE(audio.music_playing());

  auto clip = audio.load_clip(write_tone(dir));
  EXPECT_TRUE(audio.play_effect(clip));
}

TEST_F(audio_fixture, volumes_are_in_slider_units_and_clamped_and_bad_files_are_no_crash) {
  world w;
  w.log().set_echo(log_type::exception);
  auto& audio = w.add_system<audio_system>(w, true);
  EXPECT_FLOAT_EQ(audio.volume("musicvol"), 1.0f) << "full volume until the settings say otherwise";
  audio.set_volume("musicvol", 0.25f);
  // Out of range on purpose: 7 must read back as 1, and the -1 below as 0.
  audio.set_volume("effectvol", 7.f);
  EXPECT_FLOAT_EQ(audio.volume("musicvol"), 0.25f);
  EXPECT_FLOAT_EQ(audio.volume("effectvol"), 1.0f);
  audio.set_volume("effectvol", -1.f);
  EXPECT_FLOAT_EQ(audio.volume("effectvol"), 0.0f);

  { std::ofstream(dir / "junk.ogg") << "not audio"; }
  EXPECT_EQ(audio.load_music(dir / "junk.ogg"), nullptr);
  EXPECT_EQ(audio.load_clip(dir / "missing.wav"), nullptr);
}
