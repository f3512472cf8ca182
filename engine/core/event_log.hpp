#pragma once
// The event log: one JSON object per line for what happened, each stamped with the game time and
// the frame. Tests, the bot and operators read it, so its words are kept stable (docs/events.md).
#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class game_clock;

class event_log {
public:
  explicit event_log(const game_clock& clock) : clock_(clock) {}
  ~event_log();
  event_log(const event_log&) = delete;
  event_log& operator=(const event_log&) = delete;

  // "-" writes to standard output. Returns false when the file cannot be opened.
  bool open(const std::string& path);
  // Keeps every event in memory as well (tests read them back).
  void capture(bool on) { capture_ = on; }
  const std::vector<nlohmann::ordered_json>& captured() const { return captured_; }

  void emit(std::string_view ev, const nlohmann::ordered_json& fields = nlohmann::ordered_json::object());
  int listen(std::function<void(const nlohmann::ordered_json&)> fn);
  void unlisten(int id);
  void flush();

private:
  const game_clock& clock_;
  std::FILE* out_ = nullptr;
  bool owns_out_ = false;
  bool capture_ = false;
  std::vector<nlohmann::ordered_json> captured_;
  std::vector<std::pair<int, std::function<void(const nlohmann::ordered_json&)>>> listeners_;
  int next_listener_ = 1;
};

}  // namespace engine
