// The launcher's set-up, its button's texts and overlay, and the press and release of a shot.
#include "game/battle/launch/mooshaki_spawner.hpp"

#include "engine/core/input.hpp"
#include "engine/prefs/pref_store.hpp"
#include "engine/ui/graphics.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/level/battle_hud.hpp"
#include "game/battle/launch/launch_tunables.hpp"
#include "game/battle/launch/launcher_bar.hpp"
#include "game/data/profile_keys.hpp"

namespace game {

namespace {
void show(engine::ref<engine::object>& o, bool on) {
  if (auto* p = o.get()) p->set_active(on);
}
}  // namespace

int32_t mooshaki_spawner::stock() const {
  auto* bar = myui.get();
  auto* hud = bar ? bar->myui.get() : nullptr;
  return hud ? hud->prefs().get_int(key_count) : 0;
}

float mooshaki_spawner::marker_scale() const {
  auto* bar = myui.get();
  auto* hud = bar ? bar->myui.get() : nullptr;
  if (!hud) return 0;
  const float lo = hud->prefs().get_float(keys::min_missile_radius);
  const float hi = hud->prefs().get_float(keys::max_missile_radius);
  // No catalogue yet, a single kind or equal radii leave no range to scale within.
  if (!(hi - lo > 0)) return 0;
  using namespace launch_tune;
  return marker_scale_min + (radius - lo) * (marker_scale_max - marker_scale_min) / (hi - lo);
}

void mooshaki_spawner::on_start() {
  engine::world& w = owner_world();
  if (selecter.build) {
    engine::object& m = w.instantiate(selecter, glm::vec3(0.f), glm::quat(1, 0, 0, 0));
    if (!dont_scale_selector)
      if (const float s = marker_scale(); s > 0) m.local_scale = glm::vec3(s);
    selecter_obj = m.handle();
  }
  show_marker(false);
  update_count();
  auto* bar = myui.get();
  if (have_tut && tut.get() && bar && bar->lvl() == 1) show(tut, true);
}

void mooshaki_spawner::on_destroy() {
  if (auto* bar = myui.get()) bar->show_cancel(false);
  if (auto* m = selecter_obj.get()) owner_world().destroy(*m);
}

void mooshaki_spawner::chkUpdate() {
  auto* bar = myui.get();
  // A kind that costs no fuel is always charged.
  if (auto* b = black.get(); b && bar) b->fill_amount = kamkon > 0 ? bar->naftcount / float(kamkon) : 1.f;
  update_count();
}

void mooshaki_spawner::update_count() {
  if (auto* t = counttext.get()) t->text = std::to_string(stock());
}

void mooshaki_spawner::show_marker(bool on) { show(selecter_obj, on); }

void mooshaki_spawner::refuse(const std::string& text) {
  owner_world().events().emit("refusal", {{"kind", uniqkey}, {"text", text}});
  if (auto* bar = myui.get()) bar->show_msg_missile_end(text);
}

void mooshaki_spawner::on_pointer_down(const engine::pointer_event&) {
  if (stock() < multiply) refuse(std::string(launch_tune::msg_not_enough));
  canset = false;
}

void mooshaki_spawner::on_drag(const engine::pointer_event& e) {
  auto* bar = myui.get();
  if (!bar || bar->naftcount < float(kamkon) || stock() < multiply) return;
  show(tut, false);
  show_marker(true);
  bar->show_cancel(true);
  aim(e.position);
  aiming = true;
}

void mooshaki_spawner::on_pointer_up(const engine::pointer_event& e) {
  aiming = false;
  auto* bar = myui.get();
  if (!bar) return;
  if (bar->IsPointerOverSpecificUI(e.position)) {
    refuse(std::string(launch_tune::msg_cancelled));
    canset = false;
    show_marker(false);
    bar->show_cancel(false);
    return;
  }
  bar->show_cancel(false);
  if (!canset) return;
  canset = false;
  show_marker(false);
  if (is_ajdar && !bar->sea_level()) {
    refuse(std::string(launch_tune::msg_sea_only));
    return;
  }
  engine::object* locked = selected_item.get();
  if (is_follower && (!locked || locked->is_destroyed())) {
    refuse(std::string(launch_tune::msg_select_enemy));
    return;
  }
  start_task(is_aircraft ? spawn_aircraft() : spawn_missile(target), "launch");
}

}  // namespace game
