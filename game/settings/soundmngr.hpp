#pragma once
// The battle's music player: the level's track, the 30-second warning, the win and loss
// jingles, pause and resume, at the stored volume. And the battle's effect sounds, which follow
// what the battle reports (launches, blasts, destroyed units, panels).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_system.hpp"
#include "engine/core/world.hpp"
#include "game/data/level_design.hpp"

namespace engine {
class pref_store;
}

namespace game {

class soundmngr : public engine::component {
public:
  // The design of the level being played, handed over by the scene that owns the director;
  // empty or null: no music.
  std::function<const lvl_design*()> current_design;
  std::vector<std::shared_ptr<engine::music_clip>> soundmarahel;  // by nm_track_snd
  engine::ref<engine::music_source> src;
  std::shared_ptr<engine::music_clip> snd_sound30, snd_win, snd_loose;

  void set_vol();
  void set_lvl_snd(int level);
  void start_30_sec();
  void set_win_snd();
  void set_loose_snd();
  void pause_snd();
  void continue_snd();

private:
  engine::audio_system* mymixer() const { return owner_world().find_system<engine::audio_system>(); }
  engine::pref_store& prefs() const;
  void play_clip(const std::shared_ptr<engine::music_clip>& clip);
};

// Plays a short clip for each battle event that has one; silent while "mute" is 1.
class effect_sounds : public engine::component {
public:
  std::shared_ptr<engine::sound_clip> launch, explosion, shootdown, click;

  void on_enable() override;
  void on_disable() override;
  // The clip an event plays, if any.
  std::shared_ptr<engine::sound_clip> clip_for(std::string_view ev) const;

private:
  int listener_ = 0;
};

}  // namespace game
