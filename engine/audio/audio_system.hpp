#pragma once
// Sound: one music source at a time, effect clips on the mixer's channels, and two mixer
// volumes, "musicvol" and "effectvol", in the settings slider's units (0 silent .. 1 full).
//
// Headless runs open SDL's dummy driver, so the same code runs and can be tested with no sound
// card; when no device opens at all the system stays silent and says so once in the log.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/world.hpp"

namespace engine {

struct music_clip;
struct sound_clip;

class audio_system : public system {
public:
  audio_system(world& w, bool headless);
  ~audio_system() override;

  bool available() const { return open_; }
  const std::string& driver() const { return driver_; }

  // Empty when the file cannot be read (logged).
  std::shared_ptr<music_clip> load_music(const std::filesystem::path& file);
  std::shared_ptr<sound_clip> load_clip(const std::filesystem::path& file);

  // "musicvol" or "effectvol"; other names are a programming error. Values are clamped to 0..1.
  void set_volume(std::string_view parameter, float value);
  float volume(std::string_view parameter) const;

  // The music channel, driven by music_source.
  bool play_music(const std::shared_ptr<music_clip>& clip, bool loop, float source_volume);
  void pause_music();
  void resume_music();
  void stop_music();
  bool music_playing() const;
  bool music_paused() const;
  void set_music_source_volume(float v);

  // Fire and forget; returns false when there is no device or no free channel.
  bool play_effect(const std::shared_ptr<sound_clip>& clip, float source_volume = 1);

private:
  void apply_music_volume();
  world& world_;
  bool open_ = false;
  std::string driver_;
  float music_volume_ = 1;
  float effect_volume_ = 1;
  float music_source_volume_ = 1;
  std::shared_ptr<music_clip> current_;
};

// The scene's music source: a clip, a loop flag and a mute flag, as a settings panel uses it.
class music_source : public component {
public:
  std::shared_ptr<music_clip> clip;
  bool loop = true;
  bool play_on_start = false;
  float source_volume = 1;

  void play();
  void pause();
  void resume();
  void stop();
  void set_mute(bool on);
  bool mute() const { return mute_; }
  bool is_playing() const;

  void on_start() override;
  void on_destroy() override;

private:
  audio_system* audio() const { return owner_world().find_system<audio_system>(); }
  bool mute_ = false;
  bool mine_ = false;  // this source started what the music channel plays
};

}  // namespace engine
