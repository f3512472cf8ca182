/*
 * Plays a level in one long coroutine: look at the screen, act on the phase shown, wait, look
 * again. play() owns the brain and hands it to choose and hand_shot, while step and tap turn
 * decisions into scenario steps. An optional hand adds reaction time, drag time and misses, and
 * the brain is told of that delay so that it can lead its shots. Each sub-task is awaited before
 * the next look in play(), so two decisions never overlap.
 */
#include "tools/bot/bot_player.hpp"

#include <algorithm>
#include <cstdlib>

#include "engine/core/scenario.hpp"

namespace bot {

namespace {
constexpr double look_period = 0.1;  // game seconds between two looks at the screen
// The closing level is left once its stars are written, which its start does.
constexpr double closing_level_stay = 3.0;
// The launch steps' quick drag, in frames, when no hand's pace is given.
constexpr int scripted_drag_frames = 10;
// A drag whose end is not on the screen is taken to cover this much of its height.
constexpr float unseen_span = 0.75f;

bool has(const std::vector<std::string>& list, const std::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}
}  // namespace

// The hand must exist before play() runs, because play() tests it once to decide whether the brain
// gets a delay function.
void bot_player::on_start() {
  if (rules.active()) hand_.emplace(rules, hand_seed);
  start_task(play(), "bot");
}

// Zero stands for no hand as well as for a hand_speed of zero or less; callers then leave
// "seconds" out of the step.
double bot_player::drag_seconds(const std::string& launcher, glm::vec3 at) {
  if (!hand_ || hand_->rules().hand_speed <= 0) return 0;
  return hand_->drag_seconds(drag_span(owner_world(), launcher, at).value_or(unseen_span));
}

// Needs hand_ to be set. It runs in three stages: wait out the reaction, book the shot, then drag
// while still observing.
engine::task bot_player::hand_shot(brain& b, shot s, nlohmann::json j, double decided) {
  engine::world& w = owner_world();
  const double press = decided + hand_->rules().reaction;
  while (w.clock().time() < press) {
    // The wait is cut to what is left so the press is not late by a whole look: a reaction of 0.25
    // s is slept as 0.1, 0.1 and 0.05.
    co_await engine::seconds{std::min(look_period, press - w.clock().time())};
    const view v = look(w);
    // Leaving here comes before the booking, so a shot given up during the reaction is neither
    // counted nor held against a unit's expected damage.
    if (v.now != phase::match) co_return;
    b.observe(v, w.clock().time());
  }
  b.fired(s, w.clock().time());
  ++outcome.shots;
  // A drag outlasts the velocity window: without looks meanwhile the units would seem to stand.
  const engine::task_handle drag = start_task(step(std::move(j)), "drag");
  while (drag.running()) {
    co_await engine::seconds{look_period};
    // A view from outside the match is skipped, but the loop still waits for the drag to finish.
    if (const view v = look(w); v.now == phase::match) b.observe(v, w.clock().time());
  }
}

// Runs the named scenario step to its end. An unknown name, or a world without scenario steps, is
// logged and returns normally, so the caller carries on as if the step were done.
engine::task bot_player::step(nlohmann::json s) {
  engine::world& w = owner_world();
  auto* steps = w.find_system<engine::scenario_steps>();
  const engine::step_handler* h = steps ? steps->find(s.value("step", std::string())) : nullptr;
  if (!h) {
    w.log().error("bot: no scenario step \"" + s.value("step", std::string()) + "\"");
    co_return;
  }
  engine::task t = (*h)(w, std::move(s));
  co_await std::move(t);
}

engine::task bot_player::tap(std::string target) {
  nlohmann::json s = {{"step", "tap"}, {"target", std::move(target)}};
  engine::task t = step(std::move(s));
  co_await std::move(t);
}

// Brings the chosen cards into line with the brain's wish, one tap at a time. With x and y chosen
// and a and b wanted, it taps a, b, x, y.
engine::task bot_player::choose(brain& b, const view& first) {
  engine::world& w = owner_world();
  const std::vector<std::string> want = b.choose_missiles(first.cards, first.coming);
  w.events().emit("bot_choice", {{"want", want}});
  // Take the wanted kinds first, then let go of the others, so that one stays chosen throughout.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 24; ++i) {
      // Each tap changes the cards, so the screen is read afresh before picking the next; next
      // points into this view and must not outlive the pass. The limit of 24 ends a round even if
      // taps have no effect.
      const view v = look(w);
      if (v.now != phase::choice) co_return;
      const seen_card* next = nullptr;
      int chosen = 0;
      for (const auto& c : v.cards) chosen += c.chosen ? 1 : 0;
      for (const auto& c : v.cards) {
        const bool wanted = has(want, c.id);
        if (round == 0 && wanted && !c.chosen && chosen < 8) next = &c;
        if (round == 1 && !wanted && c.chosen) next = &c;
        if (next) break;
      }
      if (!next) break;
      { engine::task t = tap("card_" + next->id); co_await std::move(t); }
    }
}

engine::task bot_player::play() {
  engine::world& w = owner_world();
  brain b(*know, map_mode);
  if (hand_)
    b.set_delay([this, &w](const std::string& launcher, glm::vec3 at) {
      // The reaction, the drag, and the frame of the release.
      const double frame = w.clock().delta() > 0 ? w.clock().delta() : 1.0 / 60.0;
      const double drag = drag_seconds(launcher, at);
      // With a reaction of 0.3 s, no drag pace and 60 frames a second, this gives 0.3 + 10/60 +
      // 1/60, about 0.48 s.
      return float(hand_->rules().reaction + (drag > 0 ? drag : scripted_drag_frames * frame) + frame);
    });
  double left_at = -1;
  bool listed_launchers = false;
  const bool trace = std::getenv("SEPAR_BOT_TRACE") != nullptr;
  while (true) {
    const view v = look(w);
    const double now = w.clock().time();
    switch (v.now) {
      case phase::loading:
        co_await engine::next_frame{};
        break;
      case phase::new_enemy:
        { engine::task t = tap("btn_close_new_enemy"); co_await std::move(t); }
        break;
      case phase::choice:
        { engine::task t = choose(b, v); co_await std::move(t); }
        { engine::task t = tap("btn_close_choose_missile"); co_await std::move(t); }
        break;
      case phase::hint: {
        // Mode and marked unit are taken before the tap closes the panel that shows them. A name
        // the knowledge lacks leaves the earlier mark in place.
        b.set_mode(mode_of_hint(v.hint));
        if (const enemy_info* e = know->enemy_by_name(v.marked)) b.set_marked(e->key);
        { engine::task t = tap("btn_close_hint"); co_await std::move(t); }
        break;
      }
      case phase::paused:
        { engine::task t = tap("btn_resume"); co_await std::move(t); }
        break;
      case phase::won:
      case phase::lost:
        outcome.ended = true;
        outcome.won = v.now == phase::won;
        w.request_quit();
        co_return;
      case phase::match: {
        if (b.current_mode() == mode::victory) {
          // The first match look starts the count, -1 meaning not started: seen at 12.0, the level
          // is left at the first look from 15.0 on. Until then the bot plays as usual.
          if (left_at < 0) left_at = now + closing_level_stay;
          if (now >= left_at) {
            { engine::task t = tap("btn_pause"); co_await std::move(t); }
            { engine::task t = tap("btn_pause_menu"); co_await std::move(t); }
            outcome.ended = outcome.left = true;
            w.request_quit();
            co_return;
          }
        }
        if (!listed_launchers) {
          listed_launchers = true;
          nlohmann::json bar = nlohmann::json::array();
          for (const auto& l : v.launchers) bar.push_back(l.id);
          w.events().emit("bot_launchers", {{"bar", bar}});
        }
        // decide() changes nothing in the brain and relies on its notes, so this look has to be
        // noted first.
        b.observe(v, now);
        if (trace)
          for (const auto& u : v.units)
            w.events().emit("bot_seen", {{"unit", u.id}, {"at", {u.position.x, u.position.z}}});
        if (auto s = b.decide(v, now)) {
          nlohmann::json j = {{"step", s->lock_on_unit ? "launch_at_enemy" : "launch"}, {"launcher", s->launcher}};
          if (s->lock_on_unit)
            j["unit"] = s->unit;
          else
            j["to"] = {s->point.x, s->point.y, s->point.z};
          double drag = 0;
          if (hand_) {
            // One miss is drawn for each shot and kept in the step, so the event below reports the
            // same offset the drag uses.
            const glm::vec3 miss = hand_->miss();
            j["offset"] = {miss.x, miss.y, miss.z};
            drag = drag_seconds(s->launcher, s->point);
            if (drag > 0) j["seconds"] = drag;
          }
          // Logged before the hand's reaction has passed, so a shot given up in hand_shot still
          // leaves a bot_shot event though outcome.shots does not grow.
          if (auto bel = b.belief_of(*s)) {
            nlohmann::ordered_json e = {{"unit", s->unit},
                                        {"kind", s->launcher},
                                        {"to", {s->point.x, s->point.y, s->point.z}},
                                        {"seen", {bel->position.x, bel->position.y, bel->position.z}},
                                        {"velocity", {bel->velocity.x, bel->velocity.y, bel->velocity.z}},
                                        {"arrival", bel->arrival}};
            if (hand_) {
              e["offset"] = j["offset"];
              e["press"] = now + hand_->rules().reaction;
              if (drag > 0) e["drag"] = drag;
            }
            w.events().emit("bot_shot", e);
          }
          if (hand_) {
            engine::task t = hand_shot(b, *s, std::move(j), now);
            co_await std::move(t);
          } else {
            // Without a hand there is no reaction to wait out, so the shot is booked at the
            // decision time and no looks are taken during the step.
            b.fired(*s, now);
            ++outcome.shots;
            engine::task t = step(std::move(j));
            co_await std::move(t);
          }
        }
        co_await engine::seconds{look_period};
        break;
      }
    }
  }
}

}  // namespace bot
