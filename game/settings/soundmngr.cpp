/*
 * Plays the battle's music through one source and its short effects through the audio system.
 * Level music, the warning and the jingles share that source, so starting one replaces another.
 * Effects are driven by world events instead of direct calls: a listener turns an event's name
 * into a clip. Both sides read the mute key from the profile.
 */
#include "game/settings/soundmngr.hpp"

#include "engine/prefs/profile_system.hpp"
#include "game/data/profile_keys.hpp"

namespace game {

engine::pref_store& soundmngr::prefs() const {
  return owner_world().find_system<engine::profile_system>()->store();
}

void soundmngr::set_vol() {
  // While muted, the mixer's volumes are left untouched and only the source is silenced.
  if (prefs().get_int(keys::mute) == 1) {
    if (auto* s = src.get()) s->set_mute(true);
    return;
  }
  const float v = prefs().get_float(keys::musicvol);
  if (auto* m = mymixer()) {
    m->set_volume("musicvol", v);
    m->set_volume("effectvol", v);
  }
}

void soundmngr::set_lvl_snd(int level) {
  set_vol();
  const lvl_design* d = current_design ? current_design() : nullptr;
  if (!d) {
    owner_world().log().warning("sound: no level design for level " + std::to_string(level) + "; no music");
    return;
  }
  // The battle start already said so when the track is off the list.
  if (d->nm_track_snd < 0 || size_t(d->nm_track_snd) >= soundmarahel.size()) return;
  auto* s = src.get();
  if (!s) return;
  s->clip = soundmarahel[size_t(d->nm_track_snd)];
  s->loop = true;
  s->play();
}

// Leaves the loop flag as it finds it. The level track turns looping on, so the jingles turn it
// off before they come here.
void soundmngr::play_clip(const std::shared_ptr<engine::music_clip>& clip) {
  auto* s = src.get();
  if (!s) return;
  s->clip = clip;
  s->play();
}

void soundmngr::start_30_sec() {
  if (auto* s = src.get()) s->stop();
  play_clip(snd_sound30);
}

void soundmngr::set_win_snd() {
  if (auto* s = src.get()) {
    s->stop();
    s->loop = false;
  }
  play_clip(snd_win);
}

void soundmngr::set_loose_snd() {
  if (auto* s = src.get()) {
    s->stop();
    s->loop = false;
  }
  play_clip(snd_loose);
}

void soundmngr::pause_snd() {
  if (auto* s = src.get()) s->pause();
}

// Resumes where the pause held it: restarting the track after every pause would be a jolt.
void soundmngr::continue_snd() {
  if (auto* s = src.get()) s->resume();
}

std::shared_ptr<engine::sound_clip> effect_sounds::clip_for(std::string_view ev) const {
  if (ev == "launch") return launch;
  if (ev == "explosion") return explosion;
  if (ev == "death" || ev == "shoot_down") return shootdown;  // a unit downed, a missile downed
  if (ev == "panel") return click;
  // A null result means silence, whether the event has no sound or its clip was not set.
  return nullptr;
}

void effect_sounds::on_enable() {
  // A non-zero id means the listener is already registered; a second one would play each effect
  // twice.
  if (listener_) return;
  engine::ref<effect_sounds> self = handle<effect_sounds>();
  engine::world* w = &owner_world();
  listener_ = w->events().listen([self, w](const nlohmann::ordered_json& line) {
    auto* me = self.get();
    if (!me) return;
    auto it = line.find("ev");
    // The type is tested before the value is read as a string, because the JSON library throws on
    // a mismatch.
    if (it == line.end() || !it->is_string()) return;
    auto clip = me->clip_for(it->get<std::string>());
    if (!clip) return;
    auto* profile = w->find_system<engine::profile_system>();
    // Mute is looked up at each event, so the sound switch takes effect from the next one.
    if (profile && profile->store().get_int(keys::mute) == 1) return;
    if (auto* a = w->find_system<engine::audio_system>()) a->play_effect(clip);
  });
}

void effect_sounds::on_disable() {
  if (!listener_) return;
  owner_world().events().unlisten(listener_);
  // Cleared so that enabling the component again registers a new listener.
  listener_ = 0;
}

}  // namespace game
