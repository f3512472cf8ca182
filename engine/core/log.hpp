#pragma once
// The run's log. Messages carry their text, a stack trace (may be empty) and a type; other code
// subscribes to them (the error reporter does, and it logs from inside its own handler).
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class log_type { log, warning, assertion, error, exception };
std::string_view to_string(log_type t);

struct log_message {
  log_type type = log_type::log;
  std::string text;
  std::string stack;
};

// A readable stack trace of the calling thread, innermost frame first, `skip` frames left out.
std::string stack_trace_text(int skip = 1);

class logger {
public:
  using handler = std::function<void(const log_message&)>;

  // Messages of at least this type are also echoed to standard error.
  explicit logger(log_type echo_from = log_type::warning) : echo_from_(echo_from) {}

  int subscribe(handler h);
  void unsubscribe(int id);

  void write(log_type type, std::string text, std::string stack = {});
  void info(std::string text) { write(log_type::log, std::move(text)); }
  void warning(std::string text) { write(log_type::warning, std::move(text)); }
  void error(std::string text) { write(log_type::error, std::move(text), stack_trace_text(2)); }
  // Logs the exception in flight (call from a catch block) with its message and a stack trace.
  void exception(std::string_view where, std::exception_ptr e);

  void set_echo(log_type from) { echo_from_ = from; }

private:
  void dispatch(const log_message& m);

  struct subscription {
    int id;
    handler fn;
  };
  std::vector<subscription> subs_;
  int next_id_ = 1;
  log_type echo_from_;
  // A message written while handlers run waits here until they return, so a handler that logs
  // never recurses into itself and every subscriber still sees every message in order.
  std::vector<log_message> queued_;
  bool dispatching_ = false;
};

}  // namespace engine
