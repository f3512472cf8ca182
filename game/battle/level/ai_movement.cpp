// The unit's start, speed, looks, health bar and self-repair.
#include "game/battle/level/ai_movement.hpp"

#include "engine/nav/nav_agent.hpp"
#include "engine/prefs/pref_store.hpp"
#include "engine/render/render_system.hpp"
#include "game/battle/field/added_partilce_mngr.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/level/battle_hud.hpp"
#include "game/battle/level/battle_tunables.hpp"
#include "game/battle/level/health_bar_mngr.hpp"
#include "game/data/profile_keys.hpp"

namespace game {

// Null when the unit has no director, which callers must allow for; `hud` passes that null on.
aimanager* ai_movement::director() const { return mymngr.get(); }

battle_hud* ai_movement::hud() const {
  auto* d = director();
  return d ? d->myui.get() : nullptr;
}

void ai_movement::show(engine::ref<engine::object>& o, bool on) {
  if (auto* p = o.get()) p->set_active(on);
}

// Needs `uniqkey` and `mymngr` set beforehand, since the stored figures are looked up by the key
// through the director's HUD. Health is filled before the bar is sized, because the bar's fill is
// drawn from it.
void ai_movement::initilize() {
  auto* ui = hud();
  assert(ui && "a unit is initialised by a director with a HUD");
  const auto& prefs = ui->prefs();
  maxhealth = prefs.get_float(keys::enemy_maxhealth(uniqkey));
  agent = engine::ref<engine::nav_agent>{};
  if (auto* a = owner().get<engine::nav_agent>()) agent = a->handle<engine::nav_agent>();
  if (auto* a = agent.get()) a->set_speed(prefs.get_float(keys::enemy_speed(uniqkey)));
  score = prefs.get_int(keys::enemy_score(uniqkey));
  health = maxhealth;
  set_size_healthbar();
  if (auto* d = director()) {
    if (flags.is_exploder) d->tankeractive = true;
    if (flags.is_tesla) d->teslaactive = true;
  }
  if (in_night) {
    show(model_base, false);
    if (auto* bar = my_healthbar.get()) show(bar->base_healthbar, false);
  }
  start_abilities();
  // A commander gets its own start routine; other units walk to where the target stands now, as
  // the position is passed once and not followed here.
  if (is_vanet_chalesh) {
    start_commander();
  } else if (auto* t = target.get()) {
    if (auto* a = agent.get()) a->set_destination(t->position());
  }
  // `set_speed` scales this stored base rather than the current speed, so repeated slowing does
  // not compound and the full speed can be restored.
  if (auto* a = agent.get()) first_speed = a->speed();
  repeat(&ai_movement::face_healthbar_to_cam, tune::bar_face_first, tune::bar_face_period);
}

// Starts only the repeats this unit's flags ask for; `face_healthbar_to_cam` later cancels them
// when the unit has no health left.
void ai_movement::start_abilities() {
  if (auto* d = director(); d && d->start_unit_abilities) d->start_unit_abilities(*this);
  if (flags.is_auto_repair) repeat(&ai_movement::auto_repairing, tune::repair_first, tune::repair_period);
  if (flags.is_viraj_mode) repeat(&ai_movement::set_random_viraj, tune::viraj_first, tune::viraj_period);
}

// Picks one speed from the unit's states, the first match winning, so a frozen unit stands still
// even if it is also slowed or damaged. If the damaged share were 0.5, a unit with 200 maximum
// health would take the damaged speed and look below 100.
void ai_movement::set_speed() {
  auto* a = agent.get();
  if (!a) return;
  if (is_freezing) {
    a->set_speed(0);
  } else if (is_jeep_activated) {
    // a stop-and-go step owns the speed until it ends
  } else if (flags.is_faster_after_hit) {
    a->set_speed(speed_after_hit);
  } else if (is_slow) {
    a->set_speed(first_speed * tune::slow_speed);
  } else if (health < maxhealth * tune::damaged_share) {
    a->set_speed(first_speed * tune::damaged_speed);
    change_mat();
  } else {
    a->set_speed(first_speed);
  }
}

void ai_movement::change_mat() {
  // A second pass would save the damage texture as if it were the original, and `restore_material`
  // could then never bring the real one back.
  if (damage_mat_activated) return;
  show(damaged_partilce, true);
  if (Texture_damage) {
    tmp_curent_texture.clear();
    for (auto& r : mat_base_damage) {
      auto* mr = r.get();
      if (!mr || mr->materials.empty()) {
        // An empty entry keeps the saved list in step with `mat_base_damage`, since restoring
        // pairs them by index. Renderers A, missing, C save as a, empty, c.
        tmp_curent_texture.push_back({});
        continue;
      }
      tmp_curent_texture.push_back(mr->materials[0].texture);
      mr->materials[0].texture = Texture_damage;
    }
  }
  damage_mat_activated = true;
}

// Undoes `change_mat` and clears its flag, so that the damaged look can be applied again if health
// drops later.
void ai_movement::restore_material() {
  show(damaged_partilce, false);
  if (Texture_damage)
    for (size_t i = 0; i < mat_base_damage.size() && i < tmp_curent_texture.size(); ++i)
      if (auto* mr = mat_base_damage[i].get(); mr && !mr->materials.empty())
        mr->materials[0].texture = tmp_curent_texture[i];
  damage_mat_activated = false;
}

void ai_movement::set_size_healthbar() {
  auto* bar = my_healthbar.get();
  auto* ui = hud();
  if (!bar || !ui) return;
  const auto& prefs = ui->prefs();
  bar->set_width(health_bar_width(maxhealth, prefs.get_float(keys::min_enemy_damage),
                                  prefs.get_float(keys::max_enemy_damage)));
  bar->set_fill(health, maxhealth);
}

void ai_movement::set_size_percent_healthbar() {
  if (auto* bar = my_healthbar.get()) bar->set_fill(health, maxhealth);
}

// Runs on a timer and heals only a living unit below its maximum, so it cannot revive one at zero.
// The heal marks stay on until the next tick finds nothing to repair.
void ai_movement::auto_repairing() {
  auto* bar = my_healthbar.get();
  if (health > 0 && health < maxhealth) {
    is_heal = true;
    health += tune::repair_amount;
    set_size_percent_healthbar();
    if (bar) bar->img_repair = true;
    if (auto* fx = myadded_particle.get()) show(fx->particle_heal, true);
    // The same threshold that brings on the damaged look in `set_speed` takes it off again here.
    if (damage_mat_activated && health >= maxhealth * tune::damaged_share) restore_material();
  } else {
    is_heal = false;
    if (bar) bar->img_repair = false;
    if (auto* fx = myadded_particle.get()) show(fx->particle_heal, false);
  }
}

// Despite the name, its work is to notice that health has run out and stop all of the unit's
// repeating calls, its own included.
void ai_movement::face_healthbar_to_cam() {
  if (health > 0) {
    // The bar view itself turns to the camera as it is drawn.
    return;
  }
  cancel_all_repeats();
}

}  // namespace game
