#pragma once
// Test support: an Xvfb server of the test's own, for tests that draw and take screenshots.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

extern char** environ;

namespace separ_test {

// An Xvfb server on a display number it picks itself (-displayfd), so parallel test
// processes never race for the same number; stopped when this goes away.
class xvfb_server {
 public:
  static std::unique_ptr<xvfb_server> start(const std::string& size = "640x360x24") {
    const char* binary = "/usr/bin/Xvfb";
    if (access(binary, X_OK) != 0) return nullptr;
    int fds[2];
    if (pipe(fds) != 0) return nullptr;
    const char* argv[] = {binary, "-displayfd", "3", "-screen", "0", size.c_str(), "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Close the read end first: it may itself be descriptor 3.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, binary, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      return nullptr;
    }
    auto server = std::unique_ptr<xvfb_server>(new xvfb_server(pid));
    // Xvfb writes the display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0) {
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) return nullptr;
    server->display_ = ":" + number;
    return server;
  }

  ~xvfb_server() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

  const std::string& display() const { return display_; }

 private:
  explicit xvfb_server(pid_t pid) : pid_(pid) {}
  pid_t pid_;
  std::string display_;
};

}  // namespace separ_test
