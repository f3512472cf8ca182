/*
 * Registers scenario steps that drive the UI by feeding it pointer and text input instead of
 * calling controls directly. A step resolves its point from a named element or from coordinates,
 * feeds events to ui_system, and waits for the next frame where a gesture or a condition needs
 * time. Steps that share a pointer id build one gesture: press holds the pointer down, drag moves
 * it and release ends it.
 */
#include "engine/ui/ui_steps.hpp"

#include <optional>
#include <string>

#include "engine/core/scenario.hpp"
#include "engine/ui/ui_system.hpp"

namespace engine {

namespace {

// Reports the failure twice, in the log and as an event; the calling step then simply returns,
// which lets the scenario continue.
void fail(world& w, const std::string& kind, const std::string& why) {
  w.log().error("scenario " + kind + ": " + why);
  w.events().emit("script", {{"kind", kind}, {"outcome", "failed"}, {"reason", why}});
}

std::optional<glm::vec2> read_point(const nlohmann::json& v) {
  if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return std::nullopt;
  return glm::vec2(v[0].get<float>(), v[1].get<float>());
}

// The point a step names by "at" or by "target"; `fallback` when it names neither.
std::optional<glm::vec2> step_point(world& w, ui_system& ui, const nlohmann::json& step, const std::string& kind,
                                    std::optional<glm::vec2> fallback) {
  // "target" wins when a step has both. A target that is not found fails here and does not fall
  // back to "at".
  if (step.contains("target")) {
    const std::string name = step["target"].is_string() ? step["target"].get<std::string>() : std::string();
    object* o = ui.find_element(name);
    if (!o) {
      fail(w, kind, "no active UI element \"" + name + "\"");
      return std::nullopt;
    }
    // find_element() has just run a layout, so this rectangle is current, and it returns just
    // laid-out elements, which have a rect_transform.
    return o->get<rect_transform>()->screen_rect().center();
  }
  if (step.contains("at")) {
    auto p = read_point(step["at"]);
    if (!p) fail(w, kind, "\"at\" must be [x, y]");
    return p;
  }
  if (!fallback) fail(w, kind, "needs \"at\" or \"target\"");
  return fallback;
}

int pointer_of(const nlohmann::json& step) { return step.value("pointer", 0); }

// The step is taken by value so that the JSON lives in the coroutine's own frame while it is
// suspended. The point is worked out once: the release lands where the press did, even if the
// element has moved meanwhile.
task step_tap(world& w, ui_system& ui, nlohmann::json step) {
  auto p = step_point(w, ui, step, "tap", std::nullopt);
  if (!p) co_return;
  const int id = pointer_of(step);
  ui.feed_pointer(id, pointer_kind::down, *p);
  // A frame between press and release, as the quickest real tap has.
  co_await next_frame{};
  ui.feed_pointer(id, pointer_kind::up, *p);
}

task step_press(world& w, ui_system& ui, nlohmann::json step) {
  if (auto p = step_point(w, ui, step, "press", std::nullopt)) ui.feed_pointer(pointer_of(step), pointer_kind::down, *p);
  co_return;
}

task step_release(world& w, ui_system& ui, nlohmann::json step) {
  const int id = pointer_of(step);
  // Releasing a pointer that is not down does nothing, as ui_system ignores it.
  if (auto p = step_point(w, ui, step, "release", ui.pointer_position(id))) ui.feed_pointer(id, pointer_kind::up, *p);
  co_return;
}

// Leaves the pointer held at the end, so a "release" step has to follow. Without "from", it
// continues from where the pointer is and needs an earlier press to count as a drag.
task step_drag(world& w, ui_system& ui, nlohmann::json step) {
  const int id = pointer_of(step);
  std::optional<glm::vec2> to;
  if (step.contains("to"))
    to = read_point(step["to"]);
  else if (step.contains("target"))
    to = step_point(w, ui, step, "drag", std::nullopt);
  if (!to) {
    fail(w, "drag", "needs \"to\": [x, y] or a \"target\"");
    co_return;
  }
  if (step.contains("from"))
    if (auto from = read_point(step["from"])) ui.feed_pointer(id, pointer_kind::down, *from);
  // At least one frame, which also keeps the division below away from zero.
  const int frames = std::max(1, step.value("frames", 10));
  const glm::vec2 start = ui.pointer_position(id);
  // From x 0 to 100 in 4 frames the pointer visits 25, 50, 75 and 100; the last move lands on the
  // goal itself.
  for (int i = 1; i <= frames; ++i) {
    co_await next_frame{};
    ui.feed_pointer(id, pointer_kind::move, glm::mix(start, *to, float(i) / float(frames)));
  }
}

task step_type(world& w, ui_system& ui, nlohmann::json step) {
  if (!ui.focused()) {
    fail(w, "type", "no input field has the focus");
    co_return;
  }
  ui.feed_text(step.value("text", std::string()));
  co_return;
}

// Waits until an element is shown (active with every parent): a reply from the server or a
// scene load may take a varying number of frames, and a scenario should not guess how many.
task step_wait_shown(world& w, ui_system& ui, nlohmann::json step) {
  const std::string name = step.value("target", std::string());
  const double within = step.value("within", 10.0);
  const double until = w.clock().unscaled_time() + within;
  // The element is looked for before the time is checked, so one that is already shown costs no
  // frame, and one that appears in the very frame the time runs out still counts.
  while (!ui.find_element(name)) {
    if (w.clock().unscaled_time() >= until) {
      fail(w, "wait_shown", "\"" + name + "\" not shown within " + std::to_string(within) + " s");
      co_return;
    }
    co_await next_frame{};
  }
}

}  // namespace

void register_ui_steps(world& w, ui_system& ui) {
  // An existing scenario_steps system is reused, so these steps join those registered by others.
  auto* steps = w.find_system<scenario_steps>();
  if (!steps) steps = &w.add_system<scenario_steps>();
  // The handlers are plain lambdas that call the coroutines: a capturing lambda that is itself
  // the coroutine would leave its captures dangling.
  ui_system* u = &ui;
  // The handlers keep a bare pointer, so the ui_system must outlive their use.
  steps->add_step("tap", [u](world& wr, nlohmann::json s) { return step_tap(wr, *u, std::move(s)); });
  steps->add_step("press", [u](world& wr, nlohmann::json s) { return step_press(wr, *u, std::move(s)); });
  steps->add_step("release", [u](world& wr, nlohmann::json s) { return step_release(wr, *u, std::move(s)); });
  steps->add_step("drag", [u](world& wr, nlohmann::json s) { return step_drag(wr, *u, std::move(s)); });
  steps->add_step("type", [u](world& wr, nlohmann::json s) { return step_type(wr, *u, std::move(s)); });
  steps->add_step("wait_shown", [u](world& wr, nlohmann::json s) { return step_wait_shown(wr, *u, std::move(s)); });
}

}  // namespace engine
