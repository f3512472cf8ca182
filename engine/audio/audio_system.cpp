#include "engine/audio/audio_system.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>

namespace engine {

struct music_clip {
  Mix_Music* music = nullptr;
  ~music_clip() {
    if (music) Mix_FreeMusic(music);
  }
};

struct sound_clip {
  Mix_Chunk* chunk = nullptr;
  ~sound_clip() {
    if (chunk) Mix_FreeChunk(chunk);
  }
};

namespace {
int to_mix(float v) { return int(std::clamp(v, 0.f, 1.f) * MIX_MAX_VOLUME + 0.5f); }
}  // namespace

namespace {
// The dummy driver sleeps one buffer's time between mixes, and on closing it sleeps two more
// before its thread ends: at 1024 samples the close alone held a headless run for about 70 ms,
// a seventh of a whole scripted level. Silence needs no latency headroom.
constexpr int k_device_samples = 1024;
constexpr int k_dummy_samples = 128;

bool open_device(int samples) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, samples) != 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  return true;
}
}  // namespace

audio_system::audio_system(world& w, bool headless) : world_(w) {
  // The hint only takes effect before the audio subsystem starts; a dummy device plays silence
  // at real-time pace, which keeps music state honest in headless runs.
  if (headless) SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  if (!open_device(headless ? k_dummy_samples : k_device_samples)) {
    std::string why = Mix_GetError();
    // A machine without a sound card still runs the game the same way, only silently.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    if (headless || !open_device(k_dummy_samples)) {
      world_.log().warning("no sound: " + why);
      return;
    }
    world_.log().warning("no sound device (" + why + "); playing silently");
  }
  Mix_AllocateChannels(24);
  open_ = true;
  if (const char* d = SDL_GetCurrentAudioDriver()) driver_ = d;
}

audio_system::~audio_system() {
  if (!open_) return;
  Mix_HaltMusic();
  Mix_HaltChannel(-1);
  current_.reset();
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::shared_ptr<music_clip> audio_system::load_music(const std::filesystem::path& file) {
  if (!open_) return nullptr;
  Mix_Music* m = Mix_LoadMUS(file.c_str());
  if (!m) {
    world_.log().warning("cannot load music " + file.string() + ": " + Mix_GetError());
    return nullptr;
  }
  auto c = std::make_shared<music_clip>();
  c->music = m;
  return c;
}

std::shared_ptr<sound_clip> audio_system::load_clip(const std::filesystem::path& file) {
  if (!open_) return nullptr;
  Mix_Chunk* ch = Mix_LoadWAV(file.c_str());
  if (!ch) {
    world_.log().warning("cannot load sound " + file.string() + ": " + Mix_GetError());
    return nullptr;
  }
  auto c = std::make_shared<sound_clip>();
  c->chunk = ch;
  return c;
}

void audio_system::set_volume(std::string_view parameter, float value) {
  value = std::clamp(value, 0.f, 1.f);
  if (parameter == "musicvol") {
    music_volume_ = value;
    apply_music_volume();
  } else if (parameter == "effectvol") {
    effect_volume_ = value;
    if (open_) Mix_Volume(-1, to_mix(effect_volume_));
  } else {
    assert(false && "the mixer has only musicvol and effectvol");
  }
}

float audio_system::volume(std::string_view parameter) const {
  return parameter == "musicvol" ? music_volume_ : effect_volume_;
}

void audio_system::apply_music_volume() {
  if (open_) Mix_VolumeMusic(to_mix(music_volume_ * music_source_volume_));
}

bool audio_system::play_music(const std::shared_ptr<music_clip>& clip, bool loop, float source_volume) {
  if (!open_ || !clip) return false;
  current_ = clip;
  music_source_volume_ = source_volume;
  apply_music_volume();
  return Mix_PlayMusic(clip->music, loop ? -1 : 1) == 0;
}

void audio_system::pause_music() {
  if (open_) Mix_PauseMusic();
}
void audio_system::resume_music() {
  if (open_) Mix_ResumeMusic();
}
void audio_system::stop_music() {
  if (open_) Mix_HaltMusic();
}
bool audio_system::music_playing() const { return open_ && Mix_PlayingMusic() && !Mix_PausedMusic(); }
bool audio_system::music_paused() const { return open_ && Mix_PausedMusic(); }
void audio_system::set_music_source_volume(float v) {
  music_source_volume_ = std::clamp(v, 0.f, 1.f);
  apply_music_volume();
}

bool audio_system::play_effect(const std::shared_ptr<sound_clip>& clip, float source_volume) {
  if (!open_ || !clip) return false;
  int ch = Mix_PlayChannel(-1, clip->chunk, 0);
  if (ch < 0) return false;
  // A channel's volume is the mixer's effect volume times the source's own.
  Mix_Volume(ch, to_mix(effect_volume_ * source_volume));
  return true;
}

void music_source::on_start() {
  if (play_on_start) play();
}

void music_source::on_destroy() {
  if (mine_)
    if (auto* a = audio()) a->stop_music();
}

void music_source::play() {
  auto* a = audio();
  if (!a) return;
  mine_ = a->play_music(clip, loop, mute_ ? 0.f : source_volume);
}

void music_source::pause() {
  if (auto* a = audio(); a && mine_) a->pause_music();
}
void music_source::resume() {
  if (auto* a = audio(); a && mine_) a->resume_music();
}
void music_source::stop() {
  if (auto* a = audio(); a && mine_) a->stop_music();
  mine_ = false;
}
void music_source::set_mute(bool on) {
  mute_ = on;
  if (auto* a = audio(); a && mine_) a->set_music_source_volume(on ? 0.f : source_volume);
}
bool music_source::is_playing() const {
  auto* a = audio();
  return a && mine_ && a->music_playing();
}

}  // namespace engine
