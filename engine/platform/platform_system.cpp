// The desktop side of a run: the address handler and the screen saver.
#include <SDL.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "engine/platform/platform.hpp"

extern char** environ;

namespace engine::platform {

namespace {

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

bool openable_address(std::string_view address) {
  size_t rest = 0;
  if (starts_with_nocase(address, "https://")) rest = 8;
  else if (starts_with_nocase(address, "http://")) rest = 7;
  else return false;
  // A host first: "http://" alone, or "http:///path", names nothing to open.
  if (rest == address.size() || address[rest] == '/' || address[rest] == '?' || address[rest] == '#') return false;
  for (char c : address) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return false;
  }
  return true;
}

platform_system::platform_system(engine::world& w, bool headless) : w_(w), headless_(headless) {}

bool platform_system::open_address(std::string_view address) {
  if (!openable_address(address)) {
    // The address is outside input: it is not echoed into the log.
    w_.log().warning("open_address: refused an address that is not a plain http or https address");
    return false;
  }
  const std::string addr(address);
  if (headless_) {
    w_.events().emit("open_address", {{"address", addr}});
    return true;
  }
  // Straight to the handler with the address as one argument: no shell ever reads it, and since
  // it starts with the scheme it cannot pass for an option.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // What the game ignores (a closed pipe, say) must not stay ignored in the handler.
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The game's open files and sockets stay the game's, however long the browser runs.
  posix_spawn_file_actions_addclosefrom_np(&files, 3);
  char program[] = "xdg-open";
  char* argv[] = {program, const_cast<char*>(addr.c_str()), nullptr};
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, program, &files, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  if (failed != 0) {
    w_.log().warning(std::string("open_address: could not start xdg-open: ") + std::strerror(failed));
    return false;
  }
  handlers_.push_back(pid);
  return true;
}

void platform_system::keep_awake(bool on) {
  if (headless_) return;
  awake_wanted_ = on;
  apply_keep_awake();
}

void platform_system::apply_keep_awake() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    awake_applied_.reset();  // a video system started again starts from its own default
    return;
  }
  if (!awake_wanted_ || awake_wanted_ == awake_applied_) return;
  if (*awake_wanted_)
    SDL_DisableScreenSaver();
  else
    SDL_EnableScreenSaver();
  awake_applied_ = awake_wanted_;
}

// A handler still running when the game ends is left to finish; init collects it then.
void platform_system::on_end_frame() {
  std::erase_if(handlers_, [](int pid) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
  apply_keep_awake();
}

}  // namespace engine::platform
