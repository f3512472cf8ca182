#include "engine/core/log.hpp"

#include <cxxabi.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace engine {

std::string_view to_string(log_type t) {
  switch (t) {
    case log_type::log: return "log";
    case log_type::warning: return "warning";
    case log_type::assertion: return "assertion";
    case log_type::error: return "error";
    case log_type::exception: return "exception";
  }
  return "log";
}

namespace {
// backtrace_symbols gives "binary(mangled+0x1f) [0xaddr]"; keep the demangled name.
std::string readable_frame(const char* raw) {
  std::string s = raw;
  auto open = s.find('(');
  auto plus = s.find('+', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return s;
  std::string mangled = s.substr(open + 1, plus - open - 1);
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
  if (status != 0 || !name) return s;
  return std::string(name.get()) + " (" + s.substr(0, open) + ")";
}
}  // namespace

std::string stack_trace_text(int skip) {
  void* frames[48];
  int n = backtrace(frames, 48);
  // Naming a frame (backtrace_symbols looks each address up in the loaded objects) costs
  // microseconds, and a scenario that logs an error a few times a second paid most of its
  // frames' time there. An address names the same frame for the life of the process, so each
  // is named once.
  static std::mutex lock;
  static std::unordered_map<void*, std::string> names;
  std::lock_guard<std::mutex> hold(lock);
  std::vector<void*> unnamed;
  for (int i = skip; i < n; ++i)
    if (!names.contains(frames[i]) && std::find(unnamed.begin(), unnamed.end(), frames[i]) == unnamed.end())
      unnamed.push_back(frames[i]);
  if (!unnamed.empty()) {
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(unnamed.data(), int(unnamed.size())), std::free);
    if (!symbols) return {};
    for (size_t i = 0; i < unnamed.size(); ++i) names.emplace(unnamed[i], readable_frame(symbols.get()[i]));
  }
  std::string out;
  for (int i = skip; i < n; ++i) {
    out += "  at ";
    out += names.at(frames[i]);
    out += '\n';
  }
  return out;
}

int logger::subscribe(handler h) {
  int id = next_id_++;
  subs_.push_back({id, std::move(h)});
  return id;
}

void logger::unsubscribe(int id) {
  for (auto& s : subs_)
    if (s.id == id) s.fn = nullptr;  // removed after any dispatch in progress
}

void logger::write(log_type type, std::string text, std::string stack) {
  log_message m{type, std::move(text), std::move(stack)};
  if (type >= echo_from_) {
    std::fprintf(stderr, "[%.*s] %s\n", int(to_string(type).size()), to_string(type).data(),
                 m.text.c_str());
    if (!m.stack.empty() && type >= log_type::error) std::fputs(m.stack.c_str(), stderr);
  }
  if (dispatching_) {
    queued_.push_back(std::move(m));
    return;
  }
  dispatching_ = true;
  dispatch(m);
  // Index loop: handlers may queue more while we drain.
  for (size_t i = 0; i < queued_.size(); ++i) {
    log_message next = queued_[i];
    dispatch(next);
  }
  queued_.clear();
  dispatching_ = false;
  std::erase_if(subs_, [](const subscription& s) { return !s.fn; });
}

void logger::dispatch(const log_message& m) {
  for (size_t i = 0; i < subs_.size(); ++i) {
    auto fn = subs_[i].fn;  // a handler may subscribe or unsubscribe others
    if (!fn) continue;
    try {
      fn(m);
    } catch (...) {
      // A failing log handler must not take the log down with it; say so on stderr only,
      // since logging it would feed the same handler again.
      std::fprintf(stderr, "[error] a log handler threw while handling: %s\n", m.text.c_str());
    }
  }
}

void logger::exception(std::string_view where, std::exception_ptr e) {
  std::string what = "unknown exception";
  try {
    if (e) std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    what = ex.what();
  } catch (...) {
  }
  std::string text = std::string(where);
  if (!text.empty()) text += ": ";
  text += what;
  write(log_type::exception, std::move(text), stack_trace_text(2));
}

}  // namespace engine
