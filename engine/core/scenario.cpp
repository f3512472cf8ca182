/*
 * Turns a JSON step list into one long-running task. load_scenario checks the file, start_scenario
 * puts a player on an object of its own, and the player's task looks up each step's kind in the
 * scenario_steps system and awaits the handler it finds. A step therefore ends before the next
 * begins, and progress goes out as "script" events.
 */
#include "engine/core/scenario.hpp"

#include <fstream>

namespace engine {

namespace {
// The JSON comes by value so that the coroutine frame holds its own copy while the step is
// suspended.
task step_wait(world&, nlohmann::json step) { co_await seconds{step.value("seconds", 0.0)}; }
task step_wait_real(world&, nlohmann::json step) { co_await realtime{step.value("seconds", 0.0)}; }
task step_wait_frames(world&, nlohmann::json step) {
  int n = step.value("frames", 1);
  // A count of 0 or less ends the step without waiting.
  for (int i = 0; i < n; ++i) co_await next_frame{};
}
task step_log(world& w, nlohmann::json step) {
  w.log().info(step.value("text", std::string()));
  co_return;
}
task step_quit(world& w, nlohmann::json) {
  w.request_quit();
  co_return;
}
}  // namespace

scenario_steps::scenario_steps() {
  add_step("wait", step_wait);
  add_step("wait_real", step_wait_real);
  add_step("wait_frames", step_wait_frames);
  add_step("log", step_log);
  add_step("quit", step_quit);
}

std::optional<scenario_file> load_scenario(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot open scenario " + path;
    return std::nullopt;
  }
  // The false turns off parse exceptions: malformed text gives a discarded value instead, tested
  // next.
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded()) {
    error = "scenario " + path + " is not valid JSON";
    return std::nullopt;
  }
  scenario_file f;
  // A bare list leaves the name empty and battle at -1.
  if (doc.is_array()) {
    f.steps = doc;
  } else if (doc.is_object() && doc.contains("steps") && doc["steps"].is_array()) {
    f.steps = doc["steps"];
    if (doc.contains("name") && doc["name"].is_string()) f.name = doc["name"];
    if (doc.contains("battle")) {
      const auto& b = doc["battle"];
      // Negative numbers and ones written like 3.0 do not parse as unsigned, so both are refused;
      // the cap keeps the value within int.
      if (!b.is_number_unsigned() || b.get<uint64_t>() > 100000) {
        error = "scenario " + path + ": \"battle\" wants a level number, not " + b.dump();
        return std::nullopt;
      }
      f.battle = b.get<int>();
    }
  } else {
    error = "scenario " + path + " has no \"steps\" list";
    return std::nullopt;
  }
  return f;
}

void scenario_player::on_start() { start_task(play(), "scenario"); }

task scenario_player::play() {
  world& w = owner_world();
  auto* steps = w.find_system<scenario_steps>();
  int index = 0;
  for (const auto& step : scenario.steps) {
    std::string kind = step.is_object() ? step.value("step", std::string()) : std::string();
    const step_handler* h = steps ? steps->find(kind) : nullptr;
    if (!h) {
      // An unknown kind is reported and passed over. It still counts: three steps, one of them
      // unknown, finish with "steps" 3.
      w.log().error("scenario step " + std::to_string(index) + ": unknown kind \"" + kind + "\"");
      w.events().emit("script", {{"step", index}, {"kind", kind}, {"outcome", "unknown"}});
    } else {
      w.events().emit("script", {{"step", index}, {"kind", kind}, {"outcome", "start"}});
      co_await (*h)(w, step);
    }
    ++index;
  }
  finished_ = true;
  w.events().emit("script", {{"outcome", "finished"}, {"steps", index}});
  if (quit_at_end) w.request_quit();
}

bool start_scenario(world& w, const std::string& path, bool quit_at_end) {
  std::string error;
  auto file = load_scenario(path, error);
  if (!file) {
    w.log().error(error);
    return false;
  }
  start_scenario(w, std::move(*file), quit_at_end);
  return true;
}

void start_scenario(world& w, scenario_file file, bool quit_at_end) {
  // A system already there is kept, along with the kinds other modules added to it.
  if (!w.find_system<scenario_steps>()) w.add_system<scenario_steps>();
  object& o = w.create("scenario");
  w.keep_across_scenes(o);
  auto& p = o.add<scenario_player>();
  p.scenario = std::move(file);
  p.quit_at_end = quit_at_end;
}

}  // namespace engine
