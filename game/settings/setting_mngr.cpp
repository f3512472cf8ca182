/*
 * Keeps three things in step: the stored preferences, the panel's controls, and the renderer,
 * mixer and music source they steer. At start and on opening, values flow from the store to the
 * controls and on to the engine; when the player changes something, the handler reads the control,
 * stores the value and flushes. The show functions reuse those same handlers, so loading a setting
 * also writes it back. The world must hold a profile system before any of this runs.
 */
#include "game/settings/setting_mngr.hpp"

#include "engine/prefs/profile_system.hpp"
#include "engine/render/render_system.hpp"
#include "engine/ui/graphics.hpp"
#include "game/data/profile_keys.hpp"

namespace game {

// The result is an index into `btn_geraphic_lvl`, so it must agree with the order of
// `settings_tune::button_levels`: level 3 is entry 1 in both.
int quality_button_for(int level) {
  switch (level) {
    case 5: return 2;
    case 3: return 1;
    case 0: return 0;
    default: return -1;
  }
}

engine::pref_store& setting_mngr::prefs() const {
  return owner_world().find_system<engine::profile_system>()->store();
}

void setting_mngr::flush() { owner_world().find_system<engine::profile_system>()->flush(); }

void setting_mngr::on_start() {
  auto& p = prefs();
  // Only a marker of 1 keeps the stored choices. With any other value the defaults are written
  // over them, and the marker is set in the same flush.
  if (p.get_int(keys::first_setting_geraphic) != 1) {
    p.set_int(keys::effect, 1);
    p.set_int(keys::quality, 5);
    p.set_int(keys::beutify, 1);
    p.set_int(keys::mute, 0);
    if (auto* t = Toggle_post.get()) t->set_is_on(true, false);
    if (auto* t = Toggle_snd.get()) t->set_is_on(true, false);
    p.set_int(keys::first_setting_geraphic, 1);
    p.set_float(keys::musicvol, 1.f);
    flush();
    getgraphic();
  } else {
    // Our renderer keeps no quality level of its own between runs: the stored one is it.
    if (auto* r = owner_world().find_system<engine::render_system>()) r->set_quality(p.get_int(keys::quality));
    show_toggles();
    show_sound();
  }
}

void setting_mngr::open_panel_setting() {
  if (auto* o = panel_setting.get()) o->set_active(true);
  // `effect_sounds` answers a "panel" event with its click, on opening and on closing alike.
  owner_world().events().emit("panel", {{"name", "panel_setting"}, {"shown", true}});
  getgraphic();
}

void setting_mngr::close_panel_setting() {
  if (auto* o = panel_setting.get()) o->set_active(false);
  owner_world().events().emit("panel", {{"name", "panel_setting"}, {"shown", false}});
}

void setting_mngr::getgraphic() {
  const int q = prefs().get_int(keys::quality);
  if (auto* r = owner_world().find_system<engine::render_system>()) r->set_quality(q);
  setlect_btn_geraphic(quality_button_for(q));
  show_toggles();
}

void setting_mngr::changegraphicsetting(int level) {
  int applied = level;
  if (auto* r = owner_world().find_system<engine::render_system>()) {
    r->set_quality(level);
    // Reads the level back from the renderer, so that the profile holds what was really applied.
    // With no renderer the requested level is stored.
    applied = r->quality();
  }
  prefs().set_int(keys::quality, applied);
  flush();
}

void setting_mngr::setlect_btn_geraphic(int index) {
  // Repaints the whole row, so the earlier choice loses its colour. An index of -1 matches no
  // button and leaves them all in the default colour.
  for (size_t i = 0; i < btn_geraphic_lvl.size(); ++i)
    if (auto* o = btn_geraphic_lvl[i].get())
      if (auto* img = o->get<engine::ui_image>())
        img->color = int(i) == index ? color_btn_selected : color_btn_defult;
}

int setting_mngr::highlighted_button() const {
  int found = -1;
  for (size_t i = 0; i < btn_geraphic_lvl.size(); ++i)
    if (auto* o = btn_geraphic_lvl[i].get())
      if (auto* img = o->get<engine::ui_image>(); img && img->color == color_btn_selected) found = int(i);
  return found;
}

void setting_mngr::show_toggles() {
  auto& p = prefs();
  if (auto* t = Toggle_post.get()) t->set_is_on(p.get_int(keys::beutify) == 1, false);
  if (auto* t = Toggle_effect.get()) t->set_is_on(p.get_int(keys::effect) == 1, false);
  // The handlers take their value from the toggles, so the toggles must be set first. Anything
  // stored other than 1 shows as off and is written back as 0.
  on_off_beutify();
  on_off_effect();
}

void setting_mngr::on_off_beutify() {
  auto* t = Toggle_post.get();
  if (!t) return;
  prefs().set_int(keys::beutify, t->is_on() ? 1 : 0);
  flush();
  const bool on = prefs().get_int(keys::beutify) == 1;
  // A supplied callback replaces the renderer's switch; the two are not both called.
  if (mybeautify) {
    mybeautify(on);
  } else if (auto* r = owner_world().find_system<engine::render_system>()) {
    r->set_post_effects(on);
  }
}

void setting_mngr::on_off_effect() {
  auto* t = Toggle_effect.get();
  if (!t) return;
  prefs().set_int(keys::effect, t->is_on() ? 1 : 0);
  flush();
}

void setting_mngr::show_sound() {
  if (auto* s = sld_sound.get()) {
    s->set_value(prefs().get_float(keys::musicvol), false);
    // Passes on what the slider holds after the set, so the mixer and the profile follow the
    // control.
    change_vol(s->value());
  }
  if (auto* t = Toggle_snd.get()) t->set_is_on(prefs().get_int(keys::mute) != 1, false);
  change_vol_zero_or_100();
}

void setting_mngr::change_vol(float value) {
  if (auto* m = mymixer()) {
    m->set_volume("musicvol", value);
    m->set_volume("effectvol", value);
  }
  prefs().set_float(keys::musicvol, value);
  flush();
}

void setting_mngr::change_vol_zero_or_100() {
  auto* t = Toggle_snd.get();
  if (!t) return;
  const bool on = t->is_on();
  // The switch says "sound on" while the key says "muted", so the value is inverted: switch on
  // stores 0.
  prefs().set_int(keys::mute, on ? 0 : 1);
  if (auto* s = snd_mngr.get()) s->set_mute(!on);
  flush();
}

void setting_mngr::reset_sld_snd(engine::slider& s) { s.set_value(0.f); }

}  // namespace game
