// The unit's movement beyond the plain walk: the zig-zag between lanes, the commander's roaming
// and stop-and-go.
#include <algorithm>

#include "engine/nav/nav_agent.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/level/battle_tunables.hpp"

namespace game {

namespace {

// Tosses a coin between driving on and standing still: range excludes its upper bound, so it gives
// 0 or 1. Both branches only fill in params for speed and acceleration, and the shared
// apply_params at the end puts them into effect.
void jeep_choice(ai_movement& u, engine::nav_agent& a) {
  a.params.auto_braking = false;
  const bool go = u.owner_world().random().range(0, 2) == 1;
  if (go) {
    a.set_stopped(false);
    if (auto* t = u.target.get()) a.set_destination(t->position());
    a.params.acceleration = tune::jeep_go_acceleration;
    a.params.speed = u.first_speed;
  } else {
    a.set_stopped(true);
    a.params.acceleration = tune::jeep_stop_acceleration;
    a.params.speed = 0;
  }
  a.apply_params();
}

// Makes one choice and holds is_jeep_activated up for jeep_step seconds, during which jeep_func
// starts nothing new.
engine::task jeep_step(engine::ref<ai_movement> h) {
  ai_movement* u = h.get();
  if (u->health <= 0) co_return;
  u->is_jeep_activated = true;
  if (auto* a = u->agent.get()) jeep_choice(*u, *a);
  co_await engine::seconds{tune::jeep_step};
  // The unit may have been destroyed during the wait, so the handle is resolved again instead of
  // reusing the old pointer.
  if ((u = h.get())) u->is_jeep_activated = false;
}

}  // namespace

void ai_movement::jeep_func() {
  if (is_jeep_activated) return;
  start_task(jeep_step(handle<ai_movement>()), "jeep");
}

// Each call draws a lane afresh but keeps the progress along it, which makes the zig-zag. If
// lrp_point goes from 0.4 to 0.6, the unit heads for the point 60% of the way down the new lane.
void ai_movement::set_random_viraj() {
  auto* d = director();
  auto* a = agent.get();
  if (!d || !a) return;
  // The lane index serves both rows: draw over the shorter one.
  const size_t lanes = std::min(d->jaspawnner.size(), d->targettomove.size());
  if (lanes == 0) return;
  const size_t c = size_t(owner_world().random().range(0, int(lanes)));
  auto *from = d->jaspawnner[c].get(), *to = d->targettomove[c].get();
  if (!from || !to) return;
  glm::vec3 pa = from->position(), pb = to->position();
  // In the score mode units start at targettomove and head for jaspawnner, so the lane is walked
  // backwards.
  if (d->game_mode == aimanager::mode::score) std::swap(pa, pb);
  lrp_point += tune::viraj_step;
  const float t = std::clamp(lrp_point, 0.f, 1.f);
  a->set_destination(pa + (pb - pa) * t);
}

void ai_movement::start_commander() {
  auto* d = director();
  auto* a = agent.get();
  if (!d || !a) return;
  if (const lvl_design* design = d->design()) a->set_speed(design->speed_vanet_commonder);
  list_viraj_point_obj = d->list_chalesh_viraj_point;
  a->params.auto_braking = false;
  a->params.shared_route = false;  // it roams between points of its own
  a->apply_params();
  // Fills target_viraj from the list copied above, so it has to come before the first destination
  // is drawn.
  setrandom();
  repeat(&ai_movement::set_random_point_viraj, tune::roam_first, tune::roam_period);
  if (!target_viraj.empty())
    a->set_destination(target_viraj[size_t(owner_world().random().range(0, int(target_viraj.size())))]);
}

void ai_movement::setrandom() {
  auto* nav = owner_world().find_system<engine::nav_system>();
  auto& rng = owner_world().random();
  target_viraj.clear();
  for (auto& r : list_viraj_point_obj) {
    auto* p = r.get();
    if (!p) continue;
    // A uniform point inside the jitter sphere, by rejection.
    glm::vec3 off;
    // The sphere fills about 52% of its cube (pi/6), so this takes two draws on average.
    do {
      off = {rng.range(-1.f, 1.f), rng.range(-1.f, 1.f), rng.range(-1.f, 1.f)};
    } while (glm::dot(off, off) > 1.f);
    const glm::vec3 wanted = p->position() + off * tune::roam_jitter_radius;
    std::optional<glm::vec3> found =
        nav ? nav->nearest_point(wanted, tune::roam_nearest_distance, "ground") : std::nullopt;
    // A point with no ground near it is used unjittered; empty slots were skipped, so target_viraj
    // can be shorter than its source list.
    target_viraj.push_back(found ? *found : p->position());
  }
}

void ai_movement::set_random_point_viraj() {
  auto* a = agent.get();
  if (!a || target_viraj.empty()) return;
  m = owner_world().random().range(0, int(target_viraj.size()));
  // A point too close to the unit is passed over and the old destination stays until the next
  // turn.
  if (glm::distance(owner().position(), target_viraj[size_t(m)]) > tune::roam_min_distance)
    a->set_destination(target_viraj[size_t(m)]);
  // Redrawn after use, so the next turn picks from newly jittered points.
  setrandom();
}

}  // namespace game
