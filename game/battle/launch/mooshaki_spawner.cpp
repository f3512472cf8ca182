// The launcher: its set-up, its button's texts and overlay, the press, drag and release of a
// shot, the aim through the battle camera, and the launch tasks that spend stock and fuel and
// make the missiles or order the air strike.
#include "game/battle/launch/mooshaki_spawner.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/input.hpp"
#include "engine/physics/collider.hpp"
#include "engine/prefs/pref_store.hpp"
#include "engine/render/render_system.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/ui_system.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/level/battle_hud.hpp"
#include "game/battle/launch/launch_tunables.hpp"
#include "game/battle/launch/launcher_bar.hpp"
#include "game/battle/launch/shelikmissile.hpp"
#include "game/data/profile_keys.hpp"
#include "game/data/safe_calculator.hpp"

namespace game {

namespace {
void show(engine::ref<engine::object>& o, bool on) {
  if (auto* p = o.get()) p->set_active(on);
}

// The ray from the battle camera through the pointer.
std::optional<engine::ray> pointer_ray(engine::object* cam_obj, engine::ui_system* ui, glm::vec2 screen) {
  auto* cam = cam_obj ? cam_obj->get<engine::camera>() : nullptr;
  if (!cam || !ui) return std::nullopt;
  const glm::ivec2 size = ui->screen_size();
  return engine::screen_ray(cam->params(size), screen.x, screen.y,
                            engine::viewport{0, 0, float(size.x), float(size.y)});
}

engine::ref<engine::object> live_object(const engine::ref<engine::object>& r) {
  engine::object* o = r.get();
  return o && !o->is_destroyed() ? r : engine::ref<engine::object>{};
}

nlohmann::ordered_json point(glm::vec3 p) { return {p.x, p.y, p.z}; }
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
  show(tut, tut_wanted());
}

void mooshaki_spawner::on_destroy() {
  if (auto* bar = myui.get()) bar->show_cancel(false);
  if (auto* m = selecter_obj.get()) owner_world().destroy(*m);
  if (auto* h = tut.get()) owner_world().destroy(*h);
}

void mooshaki_spawner::chkUpdate() {
  auto* bar = myui.get();
  // A kind that costs no fuel is always charged.
  const float charge = !bar ? 1.f : kamkon > 0 ? bar->naftcount / float(kamkon) : 1.f;
  if (auto* b = black.get(); b && bar) b->fill_amount = charge;
  if (auto* v = wait_fuel.get()) v->fill_amount = std::clamp(1.f - charge, 0.f, 1.f);
  update_count();
}

void mooshaki_spawner::update_count() {
  const int32_t n = stock();
  if (auto* t = counttext.get()) t->text = std::to_string(n);
  look_empty(n <= 0);
}

// An empty launcher must not pass for one waiting for fuel: its whole button goes dim and grey
// with its 0 in red, and the charge gauge and veil go, as there is nothing to charge for.
void mooshaki_spawner::look_empty(bool empty) {
  constexpr float dim = 0.35f;
  const look& l = stocked_look;
  if (auto* p = pic.get()) p->color = empty ? glm::vec4(glm::vec3(l.pic) * dim, 1.f) : l.pic;
  if (auto* t = txt_displayname.get()) t->color = empty ? glm::vec4{0.62f, 0.64f, 0.68f, 1.f} : l.name;
  if (auto* t = counttext.get()) {
    t->color = empty ? glm::vec4{1.f, 0.45f, 0.4f, 1.f} : l.count;
    t->font_size = empty ? l.count_size + 6.f : l.count_size;
  }
  for (engine::ui_image* overlay : {black.get(), wait_fuel.get()})
    if (overlay) overlay->owner().set_active(!empty);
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
  if (iam_folower && (!locked || locked->is_destroyed())) {
    refuse(std::string(launch_tune::msg_select_enemy));
    return;
  }
  start_task(is_aircraft ? spawn_aircraft() : spawn_missile(target), "launch");
}

// --- aiming: where the marker and the target go for each kind ---

void mooshaki_spawner::aim(glm::vec2 screen) {
  engine::world& w = owner_world();
  mousepos = {screen.x, screen.y, 0.f};
  // Until the ray finds the field the marker sits at the pointer's pixels taken as a place.
  if (auto* m = selecter_obj.get()) m->set_position(mousepos);
  auto* physics = w.find_system<engine::physics_system>();
  auto* bar = myui.get();
  auto r = pointer_ray(mycam.get(), bar ? bar->ui() : nullptr, screen);
  if (!physics || !r) return;
  engine::layer_mask mask = physics->mask({"ground", "water"});
  if (iam_folower) mask |= physics->mask({"Default"});
  auto hit = physics->raycast(r->origin, r->direction, std::min(r->length, launch_tune::aim_ray_length), mask);
  if (!hit) return;
  place(hit->point, hit->hit_object);
}

// The look-around rig moves the camera while the pointer is held still (its idle sway goes on
// under a launcher's drag), and a held pointer sends no events: the marker would stay on the
// ground the pointer left. Aimed again each frame, after the rig moved, it stays under it.
void mooshaki_spawner::on_late_update() {
  if (aiming) aim(glm::vec2(mousepos));
  play_tut();
}

// --- the tutorial hand ---

bool mooshaki_spawner::tut_wanted() const {
  auto* bar = myui.get();
  return have_tut && !tut_done && tut.get() && bar && bar->lvl() == launch_tune::tut_level;
}

// The live enemy on the screen nearest the launcher, in screen pixels.
std::optional<glm::vec2> mooshaki_spawner::tut_enemy_point(glm::vec2 from) const {
  auto* cam = mycam.get() ? mycam->get<engine::camera>() : nullptr;
  auto* bar = myui.get();
  engine::ui_system* ui = bar ? bar->ui() : nullptr;
  if (!cam || !ui) return std::nullopt;
  const glm::ivec2 size = ui->screen_size();
  const engine::camera_params params = cam->params(size);
  const engine::viewport vp{0, 0, float(size.x), float(size.y)};
  std::optional<glm::vec2> best;
  for (engine::object* o : owner_world().find_with_tag("enemy")) {
    auto* u = o->get<ai_movement>();
    if (!u || !u->alive()) continue;
    auto p = engine::world_to_screen(params, o->position(), vp);
    if (!p || p->x < 0 || p->y < 0 || p->x > vp.width || p->y > vp.height) continue;
    const glm::vec2 at{p->x, p->y};
    if (!best || glm::distance(at, from) < glm::distance(*best, from)) best = at;
  }
  return best;
}

// The hand is moved as a UI element from the launcher to the enemy: it only shows the gesture,
// the press and drag themselves stay the player's. While the player drags it steps aside.
void mooshaki_spawner::play_tut() {
  engine::object* hand = tut.get();
  if (!hand) return;
  const bool on = tut_wanted() && !aiming;
  hand->set_active(on);
  if (!on) return;
  using namespace launch_tune;
  tut_time = std::fmod(tut_time + float(owner_world().clock().unscaled_delta()), tut_loop);
  auto* t = hand->get<engine::rect_transform>();
  auto* button = owner().get<engine::rect_transform>();
  if (!t || !button) return;
  const engine::ui_rect r = button->screen_rect();
  const glm::vec2 start = 0.5f * (r.min + r.max);
  const float px = button->canvas_scale() > 0 ? button->canvas_scale() : 1.f;
  const glm::vec2 goal = tut_enemy_point(start).value_or(start);
  const float k = tut_time;
  float along = 0.f, scale = 1.f, alpha = 1.f;
  if (k < tut_press) {
    scale = 1.f - (1.f - tut_pressed_scale) * (k / tut_press);
  } else if (k < tut_drag) {
    const float f = (k - tut_press) / (tut_drag - tut_press);
    along = f * f * (3.f - 2.f * f);
    scale = tut_pressed_scale;
  } else {
    along = 1.f;
    const float f = std::min((k - tut_drag) / (tut_release - tut_drag), 1.f);
    scale = tut_pressed_scale + (1.f - tut_pressed_scale) * f;
    alpha = 1.f - f;
  }
  t->set_anchored_position((start + (goal - start) * along) / px);
  t->set_size_delta(tut_hand_size * scale);
  for (engine::object* c : hand->children())
    if (auto* img = c->get<engine::ui_image>()) img->color.w = alpha * (c->name.rfind("tut_edge_", 0) == 0 ? 0.85f : 1.f);
}

void mooshaki_spawner::place(glm::vec3 p, engine::object* hit_object) {
  using namespace launch_tune;
  glm::vec3 marker{p.x, marker_height, p.z};
  if (is_aircraft && must_lock_selector) {
    marker.z = strike_line_z;
    target = {p.x, p.y, strike_line_z};
  } else if (is_ajdar && !is_aircraft) {
    target = {torpedo_end_xy.x, torpedo_end_xy.y, p.z};
  } else {
    target = p;
  }
  engine::object* m = selecter_obj.get();
  if (m) m->set_position(marker);
  if (is_ajdar && !is_aircraft) {
    canset = true;
    return;
  }
  if (iam_folower) {
    auto* u = hit_object ? hit_object->get<ai_movement>() : nullptr;
    if (u && !u->gone()) {
      selected_item = hit_object->handle();
      if (m) m->set_position(hit_object->position());
    } else {
      selected_item = {};
    }
  }
  canset = true;
}

// --- launching: what one release spends, and the missiles or the air strike it makes ---

bool mooshaki_spawner::spend() {
  auto* bar = myui.get();
  auto* hud = bar ? bar->myui.get() : nullptr;
  if (!hud) return false;
  const int32_t before = stock();
  // The checked change may refuse (a bad check string bans the profile): then nothing may be
  // spent or launched, or a refused launch would still fly.
  const bool changed = before >= multiply &&
                       safe_calculator::reduce_safe_missile(hud->checked_profile(), key_count, multiply);
  const int32_t after = stock();
  update_count();
  if (!changed || int64_t(before) - after != multiply) {
    owner_world().log().warning("launcher " + uniqkey + ": the stock could not be lowered by " +
                                std::to_string(multiply) + "; nothing is launched");
    return false;
  }
  bar->naftcount -= float(kamkon);
  tut_done = true;
  show(tut, false);
  return true;
}

glm::vec3 mooshaki_spawner::start_point(glm::vec3 at) const {
  using namespace launch_tune;
  if (is_vertical) return {at.x, at.y + vertical_start_height, at.z};
  if (is_ajdar) return {torpedo_start_xy.x, torpedo_start_xy.y, at.z};
  auto* bar = myui.get();
  auto* d = bar ? bar->ai.get() : nullptr;
  if (engine::object* p = d ? d->pos_missile_spawn.get() : nullptr) return p->position();
  // A battlefield without a launch point still shoots: straight down onto the target.
  return {at.x, at.y + vertical_start_height, at.z};
}

void mooshaki_spawner::set_missile_fields(engine::object& m, glm::vec3 at) const {
  auto* s = m.get<shelikmissile>();
  assert(s && "a missile template carries shelikmissile");
  load_shot(*s, *this);
  if (auto locked = live_object(selected_item); locked.get()) s->obj_follow = locked;
  s->hit = at;
  m.look_at(at);
}

engine::task mooshaki_spawner::spawn_missile(glm::vec3 mytarget) {
  if (!spend()) co_return;
  engine::world& w = owner_world();
  w.events().emit("launch", {{"kind", uniqkey}, {"target", point(mytarget)}, {"missiles", multiply},
                             {"stock", stock()}, {"fuel", myui.get() ? myui->naftcount : 0.f}});
  for (int i = 0; i < multiply; ++i) {
    if (missile.build) {
      engine::object& m = w.instantiate(missile, start_point(mytarget), glm::quat(1, 0, 0, 0));
      set_missile_fields(m, mytarget);
    }
    co_await engine::seconds{launch_tune::launch_spacing};
  }
}

air_strike_order mooshaki_spawner::strike_order(glm::vec3 from, glm::vec3 to) const {
  air_strike_order o;
  load_shot(o, *this);
  if (engine::object* m = selecter_obj.get())
    for (engine::object* c : m->children()) o.hit_bomb.push_back(c->position());
  o.bomb = missile;
  o.start = from;
  o.target_end = to;
  o.obj_follow = live_object(selected_item);
  o.hit = target;
  return o;
}

engine::task mooshaki_spawner::spawn_aircraft() {
  auto* bar = myui.get();
  auto* d = bar ? bar->ai.get() : nullptr;
  engine::object* from = d ? d->pos_start_f14.get() : nullptr;
  engine::object* to = d ? d->pos_end_f14.get() : nullptr;
  // Without an aircraft to fly it the strike would spend stock and fuel for nothing.
  if (!bar || !bar->fly_air_strike || !from || !to) {
    owner_world().log().warning("launcher " + uniqkey + ": no aircraft can fly this air strike");
    co_return;
  }
  if (!spend()) co_return;
  engine::world& w = owner_world();
  w.events().emit("launch", {{"kind", uniqkey}, {"target", point(target)}, {"aircraft", multiply},
                             {"stock", stock()}, {"fuel", bar->naftcount}});
  for (int i = 0; i < multiply; ++i) {
    const air_strike_order o = strike_order(from->position(), to->position());
    if (auto* b = myui.get(); b && b->fly_air_strike) b->fly_air_strike(w, o);
    co_await engine::seconds{launch_tune::launch_spacing};
    // The scene may have changed while the task waited.
    d = myui.get() ? myui->ai.get() : nullptr;
    from = d ? d->pos_start_f14.get() : nullptr;
    to = d ? d->pos_end_f14.get() : nullptr;
    if (!from || !to) co_return;
  }
}

}  // namespace game
