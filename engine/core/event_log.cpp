#include "engine/core/event_log.hpp"

#include <cmath>

#include "engine/core/clock.hpp"

namespace engine {

event_log::~event_log() {
  if (out_) std::fflush(out_);
  if (owns_out_ && out_) std::fclose(out_);
}

bool event_log::open(const std::string& path) {
  if (owns_out_ && out_) std::fclose(out_);
  owns_out_ = false;
  out_ = nullptr;
  if (path == "-") {
    out_ = stdout;
    return true;
  }
  out_ = std::fopen(path.c_str(), "w");
  owns_out_ = out_ != nullptr;
  return out_ != nullptr;
}

void event_log::emit(std::string_view ev, const nlohmann::ordered_json& fields) {
  if (!out_ && !capture_ && listeners_.empty()) return;
  nlohmann::ordered_json line;
  // Rounded to microseconds so that the text of a run does not depend on float printing noise.
  line["t"] = std::round(clock_.time() * 1e6) / 1e6;
  line["frame"] = clock_.frame();
  line["ev"] = ev;
  if (fields.is_object())
    for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
  if (out_) {
    std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), out_);
    // A line at a time: a run that is killed, or read while it runs, keeps every whole line.
    std::fflush(out_);
  }
  if (capture_) captured_.push_back(line);
  for (size_t i = 0; i < listeners_.size(); ++i) {
    auto fn = listeners_[i].second;
    if (fn) fn(line);
  }
}

int event_log::listen(std::function<void(const nlohmann::ordered_json&)> fn) {
  listeners_.emplace_back(next_listener_, std::move(fn));
  return next_listener_++;
}

void event_log::unlisten(int id) {
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void event_log::flush() {
  if (out_) std::fflush(out_);
}

}  // namespace engine
