#include "game/scenes/battle_sound_install.hpp"

#include "game/battle/field/battlefield_layout.hpp"
#include "game/battle/hud/ui_game.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/level/timemanager.hpp"
#include "game/settings/setting_mngr.hpp"
#include "game/settings/settings_panel.hpp"
#include "game/settings/sound_files.hpp"
#include "game/settings/soundmngr.hpp"

namespace game {

soundmngr* install_battle_sound(engine::world& w) {
  if (engine::object* o = w.find("soundmngr"))
    if (auto* s = o->get<soundmngr>()) return s;
  setting_mngr* settings = install_settings(w);
  engine::object& obj = w.create("soundmngr");
  auto& snd = obj.add<soundmngr>();
  auto& src = obj.add<engine::music_source>();
  snd.src = src.handle<engine::music_source>();
  if (settings) settings->snd_mngr = snd.src;
  if (engine::object* hud = w.find("ui_game"))
    if (auto* h = hud->get<battle_hud>())
      snd.current_design = [ui = h->handle<battle_hud>()]() -> const lvl_design* {
        auto* hud = ui.get();
        auto* ai = hud ? hud->ai.get() : nullptr;
        return ai ? ai->design() : nullptr;
      };

  const auto content = content_dir();
  auto* audio = w.find_system<engine::audio_system>();
  if (audio && audio->available()) {
    engine::object* h = w.find("ui_game");
    if (auto* hud = h ? h->get<ui_game>() : nullptr)
      for (const auto& name : hud->music) snd.soundmarahel.push_back(audio->load_music(sound_files::music_track(content, name)));
    snd.snd_sound30 = audio->load_music(content / sound_files::warning);
    snd.snd_win = audio->load_music(content / sound_files::win);
    snd.snd_loose = audio->load_music(content / sound_files::lose);
    auto& fx = obj.add<effect_sounds>();
    fx.launch = audio->load_clip(content / sound_files::launch);
    fx.explosion = audio->load_clip(content / sound_files::explosion);
    fx.shootdown = audio->load_clip(content / sound_files::shootdown);
    fx.click = audio->load_clip(content / sound_files::click);
  }
  if (engine::object* h = w.find("ui_game"))
    if (auto* hud = h->get<ui_game>()) wire_hud_sound(*hud, snd);
  if (engine::object* t = w.find("timemanager"))
    if (auto* tm = t->get<timemanager>()) {
      engine::ref<soundmngr> me = snd.handle<soundmngr>();
      tm->start_30_sec = [me] {
        if (auto* s = me.get()) s->start_30_sec();
      };
    }
  return &snd;
}

void wire_hud_sound(ui_game& hud, soundmngr& snd) {
  engine::ref<soundmngr> me = snd.handle<soundmngr>();
  engine::ref<ui_game> h = hud.handle<ui_game>();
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

}  // namespace game
