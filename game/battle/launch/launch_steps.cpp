#include "game/battle/launch/launch_steps.hpp"

#include "engine/nav/nav_agent.hpp"

#include <optional>
#include <set>

#include "engine/core/scenario.hpp"
#include "engine/render/render_system.hpp"
#include "engine/ui/ui_system.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/launch/launcher_bar.hpp"
#include "game/battle/launch/launcher_factory.hpp"

namespace game {

namespace {

void fail(engine::world& w, const std::string& kind, const std::string& why) {
  w.log().error("scenario " + kind + ": " + why);
  w.events().emit("script", {{"kind", kind}, {"outcome", "failed"}, {"reason", why}});
}

std::optional<glm::vec2> on_screen(engine::world& w, engine::ui_system& ui, glm::vec3 p) {
  engine::object* o = w.find("launcher_bar");
  auto* bar = o ? o->get<launcher_bar>() : nullptr;
  engine::object* cam_obj = bar ? bar->mycam.get() : nullptr;
  auto* cam = cam_obj ? cam_obj->get<engine::camera>() : nullptr;
  if (!cam) return std::nullopt;
  const glm::ivec2 size = ui.screen_size();
  auto s = engine::world_to_screen(cam->params(size), p, engine::viewport{0, 0, float(size.x), float(size.y)});
  if (!s) return std::nullopt;
  return glm::vec2(s->x, s->y);
}

engine::task nothing() { co_return; }

// The live unit a player would shoot first: the one with the least way left to its target
// among those on the screen.
engine::ref<engine::object> unit_nearest_goal(engine::world& w, engine::ui_system& ui) {
  engine::object* best = nullptr;
  float best_left = 0;
  for (engine::object* o : w.find_with_tag("enemy")) {
    auto* u = o->get<ai_movement>();
    if (!u || !u->alive() || !on_screen(w, ui, o->position())) continue;
    auto* agent = u->agent.get();
    const float left = agent ? agent->remaining_distance() : 0.f;
    if (!best || left < best_left) best = o, best_left = left;
  }
  return best ? best->handle() : engine::ref<engine::object>();
}

engine::ref<engine::object> unit_by_id(engine::world& w, int id) {
  for (engine::object* o : w.find_with_tag("enemy"))
    if (auto* u = o->get<ai_movement>(); u && u->unit_id == id && u->alive()) return o->handle();
  return {};
}

// Where the drag goes this frame: the named point, or the unit where it now stands, led by
// `lead` seconds of its current velocity (a missile takes a while to get there).
struct aim_point {
  std::optional<glm::vec3> fixed;
  engine::ref<engine::object> unit;
  bool nearest = false;  // a unit that dies under the drag gives way to the next nearest
  float lead = 0;
  glm::vec3 offset{0.f};  // how far beside the point the finger lands
  std::optional<glm::vec3> last;
  std::optional<glm::vec3> now(double dt) {
    if (fixed) return *fixed + offset;
    engine::object* o = unit.get();
    if (!o) return std::nullopt;
    const glm::vec3 p = o->position();
    const glm::vec3 v = last && dt > 0 ? (p - *last) / float(dt) : glm::vec3(0.f);
    last = p;
    return p + v * lead + offset;
  }
};

std::optional<glm::vec3> vec3_of(const nlohmann::json& j) {
  if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() || !j[2].is_number())
    return std::nullopt;
  return glm::vec3(j[0].get<float>(), j[1].get<float>(), j[2].get<float>());
}

// Where a finger lets go to keep its missile: over the launcher bar's cancel zone, or where it
// stands when the bar has none.
glm::vec2 cancel_point(engine::world& w, glm::vec2 at) {
  engine::object* o = w.find("launcher_bar");
  auto* bar = o ? o->get<launcher_bar>() : nullptr;
  engine::object* zone = bar ? bar->img_cancel_shoot.get() : nullptr;
  auto* rect = zone ? zone->get<engine::rect_transform>() : nullptr;
  return rect ? rect->screen_rect().center() : at;
}

engine::task drag_and_release(engine::world& w, engine::ui_system& ui, nlohmann::json step, std::string kind,
                              aim_point aim) {
  const std::string name = launcher_name(step.value("launcher", std::string()));
  engine::object* button = ui.find_element(name);
  if (!button) {
    fail(w, kind, "no active launcher \"" + name + "\"");
    co_return;
  }
  const int id = step.value("pointer", 0);
  const int frames = std::max(1, step.value("frames", 10));
  // A drag given in seconds moves by the game time gone, as a hand does, whatever the frame rate.
  const double seconds = step.value("seconds", 0.0);
  const double pressed = w.clock().time();
  const glm::vec2 from = button->get<engine::rect_transform>()->screen_rect().center();
  ui.feed_pointer(id, engine::pointer_kind::down, from);
  glm::vec2 last = from;
  for (int i = 1;; ++i) {
    co_await engine::next_frame{};
    const float done = seconds > 0 ? float(std::min((w.clock().time() - pressed) / seconds, 1.0))
                                   : float(std::min(i, frames)) / float(frames);
    auto p = aim.now(w.clock().delta());
    auto s = p ? on_screen(w, ui, *p) : std::nullopt;
    if (!s && aim.nearest) {
      // Gone, or driven off the screen past the border: swing to the next one.
      aim.unit = unit_nearest_goal(w, ui);
      aim.last.reset();
      p = aim.now(w.clock().delta());
      s = p ? on_screen(w, ui, *p) : std::nullopt;
    }
    if (!s) {
      // A step that failed launches nothing: the finger leaves over the cancel zone, whatever
      // the step asked its release to be.
      ui.feed_pointer(id, engine::pointer_kind::up, cancel_point(w, last));
      fail(w, kind, "the aim point is gone or off the screen");
      co_return;
    }
    last = glm::mix(from, *s, done);
    ui.feed_pointer(id, engine::pointer_kind::move, last);
    if (done >= 1.f) break;
  }
  co_await engine::next_frame{};
  if (step.value("release", std::string("field")) == "cancel") last = cancel_point(w, last);
  ui.feed_pointer(id, engine::pointer_kind::up, last);
}

engine::task step_launch(engine::world& w, engine::ui_system& ui, nlohmann::json step) {
  aim_point aim;
  aim.fixed = vec3_of(step.value("to", nlohmann::json()));
  if (!aim.fixed) {
    fail(w, "launch", "\"to\" must be [x, y, z]");
    return nothing();
  }
  aim.offset = vec3_of(step.value("offset", nlohmann::json())).value_or(glm::vec3(0.f));
  return drag_and_release(w, ui, std::move(step), "launch", aim);
}

// The unit the step names, or the one nearest its goal for "nearest".
aim_point unit_aim(engine::world& w, engine::ui_system& ui, const nlohmann::json& step) {
  aim_point aim;
  aim.nearest = step.value("unit", nlohmann::json()) == "nearest";
  aim.unit = aim.nearest ? unit_nearest_goal(w, ui) : unit_by_id(w, step.value("unit", -1));
  aim.lead = step.value("lead", 0.f);
  aim.offset = vec3_of(step.value("offset", nlohmann::json())).value_or(glm::vec3(0.f));
  return aim;
}

// "nearest" with "within": the field may be empty between waves; a player waits for the next
// unit to come into view before pressing, for up to that many seconds of game time.
engine::task wait_for_a_unit(engine::world& w, engine::ui_system& ui, nlohmann::json step) {
  const double deadline = w.clock().time() + step.value("within", 0.0);
  const std::string button = launcher_name(step.value("launcher", std::string()));
  // Once the match is over its launchers are gone and nothing will come to be fired at.
  while (!unit_nearest_goal(w, ui).get() && !w.clock().reached(deadline) && ui.find_element(button))
    co_await engine::next_frame{};
  const aim_point aim = unit_aim(w, ui, step);
  if (!aim.unit.get()) {
    fail(w, "launch_at_enemy", "no live enemy unit came within " + step["within"].dump() + " s");
    co_return;
  }
  engine::task t = drag_and_release(w, ui, std::move(step), "launch_at_enemy", aim);
  co_await std::move(t);
}

// The unit that has come to a stand since the frame before: among those `moving` names (they
// moved then), the one on the screen nearest its goal, or only `named` when given. Brings
// `moving` up to this frame.
engine::ref<engine::object> unit_come_to_a_stand(engine::world& w, engine::ui_system& ui, engine::object* named,
                                                 std::set<int>& moving) {
  constexpr float standing = 0.05f;  // m/s
  engine::object* best = nullptr;
  float best_left = 0;
  std::set<int> now_moving;
  for (engine::object* o : w.find_with_tag("enemy")) {
    auto* u = o->get<ai_movement>();
    auto* agent = u ? u->agent.get() : nullptr;
    if (!agent || !u->alive() || (named && o != named)) continue;
    if (glm::length(agent->velocity()) > standing) {
      now_moving.insert(u->unit_id);
    } else if (moving.count(u->unit_id) && on_screen(w, ui, o->position())) {
      const float left = agent->remaining_distance();
      if (!best || left < best_left) best = o, best_left = left;
    }
  }
  moving = std::move(now_moving);
  return best ? best->handle() : engine::ref<engine::object>();
}

// "still": a unit that stops and goes at random (the jeep) escapes a lead taken from its speed
// whenever it stops or starts under the missile; once it has just stopped it stands long enough
// for one to get there. Waits (up to "within" s, else while the launcher is there) for the named
// unit, or with "nearest" any unit on the screen, to come to a stand, and aims at it then.
engine::task wait_for_a_stand(engine::world& w, engine::ui_system& ui, nlohmann::json step) {
  aim_point aim = unit_aim(w, ui, step);
  const engine::ref<engine::object> named = aim.nearest ? engine::ref<engine::object>() : aim.unit;
  const bool bounded = step.contains("within");
  const double deadline = w.clock().time() + step.value("within", 0.0);
  const std::string button = launcher_name(step.value("launcher", std::string()));
  std::set<int> moving;
  for (;;) {
    const bool named_gone = !aim.nearest && !named.get();
    if (!named_gone && (aim.unit = unit_come_to_a_stand(w, ui, named.get(), moving)).get()) break;
    if (named_gone || (bounded && w.clock().reached(deadline)) || !ui.find_element(button)) {
      fail(w, "launch_at_enemy", "no enemy unit came to a stand");
      co_return;
    }
    co_await engine::next_frame{};
  }
  engine::task t = drag_and_release(w, ui, std::move(step), "launch_at_enemy", aim);
  co_await std::move(t);
}

engine::task step_launch_at_enemy(engine::world& w, engine::ui_system& ui, nlohmann::json step) {
  if (step.value("still", false)) return wait_for_a_stand(w, ui, std::move(step));
  const aim_point aim = unit_aim(w, ui, step);
  if (aim.nearest && step.value("within", 0.0) > 0) return wait_for_a_unit(w, ui, std::move(step));
  if (!aim.unit.get()) {
    fail(w, "launch_at_enemy", "no live enemy unit " + step.value("unit", nlohmann::json()).dump());
    return nothing();
  }
  return drag_and_release(w, ui, std::move(step), "launch_at_enemy", aim);
}

}  // namespace

std::optional<glm::vec2> battle_screen_point(engine::world& w, glm::vec3 p) {
  auto* ui = w.find_system<engine::ui_system>();
  return ui ? on_screen(w, *ui, p) : std::nullopt;
}

void register_launch_steps(engine::world& w) {
  auto* ui = w.find_system<engine::ui_system>();
  if (!ui) {
    w.log().error("launch steps: no UI system to drive");
    return;
  }
  auto* steps = w.find_system<engine::scenario_steps>();
  if (!steps) steps = &w.add_system<engine::scenario_steps>();
  // Plain lambdas that call the coroutines: a capturing lambda that were itself the coroutine
  // would leave its captures dangling.
  engine::ui_system* u = ui;
  steps->add_step("launch", [u](engine::world& wr, nlohmann::json s) { return step_launch(wr, *u, std::move(s)); });
  steps->add_step("launch_at_enemy",
                  [u](engine::world& wr, nlohmann::json s) { return step_launch_at_enemy(wr, *u, std::move(s)); });
}

}  // namespace game
