#include "tools/bot/bot_brain.hpp"

#include "game/battle/abilities/ability_tunables.hpp"
#include "game/battle/launch/launch_tunables.hpp"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace bot {

namespace {
// How long the drag onto the field takes before the release (the launch steps' default), when
// no hand's timing is given.
constexpr float drag_seconds = 11.f / 60.f;
// A unit at least this fast dodges unguided missiles often enough to count.
constexpr float fast_speed = 10.f;
// A stop-and-go driver tosses a coin this long after it appears and then at this period.
constexpr double stop_and_go_first = game::ability_tune::jeep_first;
constexpr double stop_and_go_period = game::ability_tune::jeep_period;
// A shot this unlikely to land waits for a better moment unless the unit is about to cross.
constexpr float worth_waiting = 0.7f;
constexpr float no_time_to_wait = 5.f;
constexpr float hunt_worth_taking = 0.35f;
// Room kept between a blast's edge and a unit to be spared.
constexpr float spare_margin = 3.f;
constexpr float spread_margin = 8.f;
constexpr float divert_margin = 6.f;
// A kind this much better per unit of fuel is worth waiting for the fuel it needs.
constexpr float save_up_factor = 1.25f;
// A sighting older than this is a unit gone or hidden.
constexpr double forget_after = 1.0;
// Velocities are measured over this much of the recent past: short, because a stop-and-go
// driver is either stopped or at full pace, and the shot must follow what it does now.
constexpr double velocity_window = 0.35;
// A unit is not shot at before it has been watched this long: its pace is not known yet.
constexpr double watch_first = 0.6;
// Two velocities this close in direction (cosine) and pace count as a steady course.
constexpr float steady_cos = 0.97f;
}  // namespace

mode mode_of_hint(int hint) {
  switch (hint) {
    case 0: return mode::normal;
    case 1: return mode::commander;
    case 3: return mode::score;
    case 6: return mode::special;
    case 2: return mode::night;
    case 5: return mode::sea;
    case 7: return mode::victory;
    default: return mode::noend;
  }
}

bool brain::spare(const std::string& key) const {
  const enemy_info* e = know_.enemy(key);
  if (e && e->ambulance) return true;
  return mode_ == mode::special && !marked_.empty() && key != marked_;
}

std::vector<std::string> brain::choose_missiles(const std::vector<seen_card>& cards,
                                                const std::vector<std::string>& coming_names) const {
  bool ships = false, submarines = false, fast = false;
  for (const auto& name : coming_names)
    if (const enemy_info* e = know_.enemy_by_name(name)) {
      ships |= e->ship;
      submarines |= e->submarine;
      fast |= e->speed >= fast_speed || e->aircraft;
    }
  const bool sea = mode_ == mode::sea || (ships && !coming_names.empty());
  const bool crowded = coming_names.size() >= 8;
  std::vector<std::pair<float, std::string>> ranked;
  for (const auto& c : cards) {
    const missile_kind* m = know_.missile(c.id);
    if (!m || c.locked || c.stock < m->multiply) continue;
    if (m->torpedo && !sea) continue;
    float value = (m->damage * float(m->multiply) + 0.5f * m->extra * float(m->submunitions)) / float(std::max(m->fuel, 1));
    value *= 1.f + m->radius / (crowded ? 6.f : 12.f);
    if (m->guided && fast) value *= 1.5f;
    if (m->torpedo) value *= submarines ? 100.f : 3.f;
    // A kind with only a few missiles left is still worth a slot, but after the stocked ones.
    if (c.stock < 4 * m->multiply) value *= 0.6f;
    ranked.push_back({value, c.id});
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> out;
  for (const auto& r : ranked)
    if (out.size() < 8) out.push_back(r.second);
  // The commander hunt hands out the first card's launcher whatever is chosen; elsewhere the
  // cheapest kind is the reserve when the fuel runs low.
  if (!cards.empty() && std::find(out.begin(), out.end(), cards.front().id) == out.end()) {
    if (out.size() == 8) out.pop_back();
    out.push_back(cards.front().id);
  }
  return out;
}

void brain::observe(const view& v, double now) {
  for (const auto& u : v.units) {
    auto [it, fresh] = tracks_.try_emplace(u.id);
    track& t = it->second;
    if (fresh || now - t.seen > forget_after) {
      t = track{};
      t.since = now;
    }
    t.history.push_back({now, u.position});
    std::erase_if(t.history, [now](const auto& h) { return now - h.first > 2 * velocity_window; });
    // The velocity now, and the one a window before: a unit that turns or brakes between them
    // will not be where a straight lead puts it.
    auto mid = std::find_if(t.history.begin(), t.history.end(),
                            [now](const auto& h) { return now - h.first <= velocity_window; });
    const auto& [t0, p0] = *mid;
    t.velocity = now - t0 > 0 ? (u.position - p0) / float(now - t0) : glm::vec3(0.f);
    t.steady = false;
    if (mid != t.history.begin() && now - t0 > 0) {
      const auto& [tb, pb] = t.history.front();
      if (t0 - tb > 0) {
        const glm::vec3 before = (p0 - pb) / float(t0 - tb);
        const float a = glm::length(before), b = glm::length(t.velocity);
        t.steady = (a < 0.2f && b < 0.2f) ||
                   (a > 0.2f && b > 0.2f && glm::dot(before, t.velocity) / (a * b) > steady_cos &&
                    std::abs(a - b) < 0.25f * std::max(a, b));
      }
    }
    if (glm::length(t.velocity) > 0.5f) t.heading = glm::normalize(t.velocity);
    t.position = u.position;
    t.seen = now;
    t.health = u.health;
    t.key = u.key;
  }
  for (auto it = tracks_.begin(); it != tracks_.end();)
    it = now - it->second.seen > forget_after ? tracks_.erase(it) : std::next(it);
  std::erase_if(bookings_, [now](const booking& b) { return b.until < now; });
}

float brain::delay(const std::string& launcher, glm::vec3 at) const {
  return delay_ ? delay_(launcher, at) : drag_seconds;
}

float brain::incoming(int unit, double now) const {
  float sum = 0;
  for (const auto& b : bookings_)
    if (b.unit == unit && b.until >= now) sum += b.damage;
  return sum;
}

float brain::flight_time(const missile_kind& m, glm::vec3 at) const {
  if (m.vertical) return game::launch_tune::vertical_start_height / m.speed;
  if (m.torpedo) return std::max(at.x - know_.torpedo_start_x, 0.f) / m.speed;
  return glm::distance(know_.missile_spawn, at) / m.speed;
}

float brain::until_choice(const track& t, double now) const {
  // The tosses come every couple of seconds from a second after the unit appeared, and it is
  // seen the frame it appears.
  const double first = t.since + stop_and_go_first;
  if (now < first) return float(first - now);
  const double k = std::ceil((now - first) / stop_and_go_period);
  return float(first + k * stop_and_go_period - now);
}

glm::vec3 brain::displacement(const track& t, float seconds, double now) const {
  const enemy_info* e = know_.enemy(t.key);
  if (!e || !e->stop_and_go) return t.velocity * seconds;
  // Until the next toss it keeps doing what it does; after it, on average half its pace.
  const float held = std::min(seconds, until_choice(t, now));
  const float later = std::max(seconds - held, 0.f) * 0.5f * e->speed;
  return t.velocity * held + t.heading * later;
}

float brain::hit_chance(const track& t, const enemy_info& e, const missile_kind& m, double now) const {
  if (m.guided) return 1.f;
  if (e.stop_and_go) {
    const float arrival = flight_time(m, t.position) + delay(m.id, t.position);
    const float after = std::max(arrival - until_choice(t, now), 0.f);
    // Half its pace either way of the aim point is the doubt a toss leaves.
    const float doubt = 0.5f * e.speed * after;
    return std::clamp(m.radius / std::max(doubt, 0.01f), 0.25f, 1.f);
  }
  const float cap = e.speed >= fast_speed || e.commander ? 0.7f : 0.95f;
  if (t.steady) return cap;
  // Turning or braking: the wider the blast against the way it may go meanwhile, the likelier.
  const float arrival = flight_time(m, t.position) + delay(m.id, t.position);
  return std::clamp(m.radius / std::max(0.5f * e.speed * arrival, 0.01f), 0.3f, cap);
}

glm::vec3 brain::lead(const track& t, const missile_kind& m, double now) const {
  glm::vec3 p = t.position;
  // Two passes: where it will be when a missile sent there arrives.
  for (int i = 0; i < 2; ++i) p = t.position + displacement(t, flight_time(m, p) + delay(m.id, p), now);
  p.y = 0.f;
  return p;
}

float brain::urgency(const track& t, const enemy_info& e) const {
  const float speed = std::max(e.speed, 1.f);
  switch (mode_) {
    // The hunt has one target and no border: a shot can always wait for a straight stretch.
    case mode::commander: return 60.f;
    case mode::score:
    case mode::victory: return std::max(know_.retreat_z - t.position.z, 0.f) / speed;
    default: return std::max(t.position.z - know_.border_z, 0.f) / speed;
  }
}

float brain::passage(const view& v, const missile_kind& m, glm::vec3 at) const {
  const glm::vec2 to(at.x, at.z), from(know_.missile_spawn.x, know_.missile_spawn.z);
  float chance = 1.f;
  for (const auto& u : v.units) {
    const enemy_info* e = know_.enemy(u.key);
    if (!e) continue;
    const glm::vec2 p(u.position.x, u.position.z);
    // A strike from above or a torpedo meets the items only where it lands.
    float d = glm::distance(p, to);
    if (!m.vertical && !m.torpedo) {
      const glm::vec2 seg = to - from;
      const float k = std::clamp(glm::dot(p - from, seg) / std::max(glm::dot(seg, seg), 1e-3f), 0.f, 1.f);
      d = glm::distance(p, from + k * seg);
    }
    for (const auto& g : e->guards) {
      // Where a turned missile would be forbidden, keep well clear: both may move meanwhile.
      const bool forbidden = g.diverts() && (mode_ == mode::special || spare(u.key));
      if (d >= g.range + (forbidden ? divert_margin : 0.f) || !g.stops(m.id)) continue;
      // A turned missile lands near the item's carrier: never worth it where that is forbidden.
      if (forbidden) return 0.f;
      // The items are armed every other second and busy a moment after each shot.
      chance *= 0.5f;
    }
  }
  return chance;
}

std::optional<shot> brain::decide(const view& v, double now) const {
  const float fuel = v.fuel * know_.fuel_capacity;
  struct target {
    int id;
    const track* t;
    const enemy_info* e;
    float hp;  // health left after what is already on its way, in health points
    float time_left;
  };
  std::vector<target> targets;
  for (const auto& u : v.units) {
    auto it = tracks_.find(u.id);
    const enemy_info* e = know_.enemy(u.key);
    if (it == tracks_.end() || !e || spare(u.key)) continue;
    if (now - it->second.since < watch_first) continue;
    // Past the border it has counted already; the end of the route takes it away.
    if (mode_ != mode::score && mode_ != mode::victory && mode_ != mode::commander &&
        u.position.z < know_.border_z - 1.f)
      continue;
    const float left = u.health - incoming(u.id, now);
    if (left <= 0.02f) continue;
    targets.push_back({u.id, &it->second, e, left * e->maxhealth, urgency(it->second, *e)});
  }
  if (targets.empty()) return std::nullopt;
  std::optional<shot> best;
  float best_score = 0, best_later = 0, best_time_left = 0;
  for (const auto& l : v.launchers) {
    const missile_kind* m = know_.missile(l.id);
    if (!m || l.stock < m->multiply) continue;
    // A kind the tank cannot pay for yet still counts: it may be worth saving fuel for.
    const bool affordable = float(m->fuel) <= fuel;
    if (m->torpedo && mode_ != mode::sea) continue;
    const float blow = m->damage * float(m->multiply) + 0.3f * m->extra * float(m->submunitions);
    for (const auto& tg : targets) {
      if (tg.e->submarine && !m->torpedo) continue;
      const glm::vec3 at = lead(*tg.t, *m, now);
      const float hit = hit_chance(*tg.t, *tg.e, *m, now) * passage(v, *m, at);
      if (hit <= 0.f) continue;
      // The hunt has a single target and a timer: a fair chance is taken rather than a sure one.
      const float wait_below = mode_ == mode::commander ? hunt_worth_taking : worth_waiting;
      if (hit < wait_below && tg.time_left > no_time_to_wait) continue;
      float gain = std::min(blow, tg.hp);
      if (blow * hit >= tg.hp) gain *= 1.3f;
      // A blast that would also catch a unit to be spared is not taken at all.
      bool endangers = false;
      for (const auto& u : v.units) {
        if (!spare(u.key)) continue;
        auto st = tracks_.find(u.id);
        const glm::vec3 o = st == tracks_.end() ? u.position : lead(st->second, *m, now);
        const float d = m->torpedo ? std::abs(o.z - at.z) : glm::distance(glm::vec2(o.x, o.z), glm::vec2(at.x, at.z));
        // Cluster pieces, mines and fire reach beyond the blast itself.
        const float spread = m->submunitions > 0 || m->fire ? spread_margin : 0.f;
        endangers |= d < (m->torpedo ? 3.f : m->radius) + spare_margin + spread;
      }
      if (endangers) continue;
      // Whatever else stands inside the blast when it lands.
      for (const auto& other : targets) {
        if (other.id == tg.id || (other.e->submarine && !m->torpedo)) continue;
        const glm::vec3 o = lead(*other.t, *m, now);
        const float reach = m->torpedo ? 3.f : m->radius;
        const float d = m->torpedo ? std::abs(o.z - at.z) : glm::distance(glm::vec2(o.x, o.z), glm::vec2(at.x, at.z));
        if (d < reach) gain += 0.7f * std::min(m->damage, other.hp);
      }
      if (mode_ == mode::score) gain *= 1.f + float(tg.e->score) / 50.f;
      const float score = gain * hit / float(std::max(m->fuel, 1)) / (1.f + tg.time_left / 12.f);
      if (!affordable) {
        best_later = std::max(best_later, score);
        continue;
      }
      if (score > best_score) {
        best_score = score;
        best_time_left = tg.time_left;
        shot s;
        s.launcher = m->id;
        s.unit = tg.id;
        s.lock_on_unit = m->guided;
        s.point = at;
        best = s;
      }
    }
  }
  // Spending the fuel on a cheap shot now would keep the better kind out of reach for good;
  // while the target is far enough from the border, let the tank fill.
  if (best && best_later > save_up_factor * best_score && best_time_left > no_time_to_wait) return std::nullopt;
  return best;
}

std::optional<brain::belief> brain::belief_of(const shot& s) const {
  const missile_kind* m = know_.missile(s.launcher);
  auto it = tracks_.find(s.unit);
  if (!m || it == tracks_.end()) return std::nullopt;
  return belief{it->second.position, it->second.velocity, flight_time(*m, s.point) + delay(m->id, s.point)};
}

void brain::fired(const shot& s, double now) {
  const missile_kind* m = know_.missile(s.launcher);
  auto it = tracks_.find(s.unit);
  if (!m || it == tracks_.end()) return;
  const enemy_info* e = know_.enemy(it->second.key);
  const float maxhealth = e ? std::max(e->maxhealth, 1.f) : 100.f;
  const float blow = m->damage * float(m->multiply);
  const float hit = e ? hit_chance(it->second, *e, *m, now) : 0.5f;
  bookings_.push_back({s.unit, blow * hit / maxhealth, now + flight_time(*m, it->second.position) + 1.5});
}

}  // namespace bot
