/*
 * Creates the object that plays the battle's music and connects it to the HUD, the timer and the
 * settings. Tracks and clips are loaded only when the audio system is present and available; the
 * callbacks are set either way. They hold handles and look their targets up when called, so a
 * target that is gone makes them do nothing or return null. The HUD's track list is read once
 * here, so it must be filled beforehand.
 */
#include "game/scenes/battle_sound_install.hpp"

#include "game/battle/field/battlefield_layout.hpp"
#include "game/battle/hud/ui_game.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/level/timemanager.hpp"
#include "game/settings/setting_mngr.hpp"
#include "game/settings/sound_files.hpp"
#include "game/settings/soundmngr.hpp"

namespace game {

namespace {

void load_clips(engine::audio_system& audio, engine::object& obj, soundmngr& snd, const ui_game& hud) {
  const auto content = content_dir();
  // Pushed in list order, so an index into soundmarahel is the same index into hud.music.
  for (const auto& name : hud.music) snd.soundmarahel.push_back(audio.load_music(sound_files::music_track(content, name)));
  snd.snd_sound30 = audio.load_music(content / sound_files::warning);
  snd.snd_win = audio.load_music(content / sound_files::win);
  snd.snd_loose = audio.load_music(content / sound_files::lose);
  auto& fx = obj.add<effect_sounds>();
  fx.launch = audio.load_clip(content / sound_files::launch);
  fx.explosion = audio.load_clip(content / sound_files::explosion);
  fx.shootdown = audio.load_clip(content / sound_files::shootdown);
  fx.click = audio.load_clip(content / sound_files::click);
}

void wire_hud_sound(ui_game& hud, soundmngr& snd) {
  engine::ref<soundmngr> me = snd.handle<soundmngr>();
  engine::ref<ui_game> h = hud.handle<ui_game>();
  // The name passed in is ignored; the level is read from the HUD at the moment of the call.
  hud.hooks.play_level_music = [me, h](const std::string&) {
    auto* s = me.get();
    auto* g = h.get();
    if (s && g) s->set_lvl_snd(g->lvl);
  };
  hud.hooks.play_win = [me] {
    if (auto* s = me.get()) s->set_win_snd();
  };
  hud.hooks.play_lose = [me] {
    if (auto* s = me.get()) s->set_loose_snd();
  };
}

}  // namespace

soundmngr& install_battle_sound(engine::world& w, ui_game& hud, timemanager& timer, setting_mngr* settings) {
  engine::object& obj = w.create("soundmngr");
  auto& snd = obj.add<soundmngr>();
  auto& src = obj.add<engine::music_source>();
  snd.src = src.handle<engine::music_source>();
  if (settings) settings->snd_mngr = snd.src;
  // Looked up through the HUD and its director at each call, so a design set later is still found.
  snd.current_design = [ui = hud.handle<ui_game>()]() -> const lvl_design* {
    auto* h = ui.get();
    auto* ai = h ? h->ai.get() : nullptr;
    return ai ? ai->design() : nullptr;
  };
  auto* audio = w.find_system<engine::audio_system>();
  if (audio && audio->available()) load_clips(*audio, obj, snd, hud);
  wire_hud_sound(hud, snd);
  timer.start_30_sec = [me = snd.handle<soundmngr>()] {
    if (auto* s = me.get()) s->start_30_sec();
  };
  return snd;
}

}  // namespace game
