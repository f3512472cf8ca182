#pragma once
// A program the game starts and owns for the length of a run (its own server): started
// straight from its path with its arguments, never through a shell, and stopped when its owner
// goes. A program still running when its owner is destroyed is stopped and reaped then.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine::platform {

struct child_options {
  std::filesystem::path program;  // an absolute or relative path; PATH is never searched
  std::vector<std::string> args;  // after the program's own name
  // Added to (or replacing in) the game's environment: a secret the child needs goes here or
  // into a file, never onto its command line, where every user of the machine can read it.
  std::vector<std::pair<std::string, std::string>> env;
  // Standard output and error into this file (created 0600, the previous run's copy renamed
  // to NAME.1); empty: the game's own.
  std::filesystem::path output;
  // In a process group of its own, so that a Ctrl-C meant for the game reaches the game alone
  // and the game decides when the child ends.
  bool own_group = true;
};

class child_process {
public:
  // Nothing runs; the problem says why (a missing or non-executable program, a failed start).
  static child_process start(const child_options& o, std::string& problem);

  child_process() = default;
  child_process(child_process&& other) noexcept;
  child_process& operator=(child_process&& other) noexcept;
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;
  ~child_process();

  // 0 when nothing was started.
  pid_t pid() const { return pid_; }
  // Whether it still runs; an ended child is reaped here, and its wait status kept.
  bool running();
  // The wait status of an ended child (as waitpid gives it).
  std::optional<int> exit_status() const { return status_; }
  // SIGTERM, then SIGKILL when it has not ended within `timeout`; reaped either way. True when
  // it ended of its own accord or on SIGTERM, false when it had to be killed.
  bool stop(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

private:
  explicit child_process(pid_t pid) : pid_(pid) {}
  bool reap(bool block);

  pid_t pid_ = 0;
  std::optional<int> status_;
};

}  // namespace engine::platform
