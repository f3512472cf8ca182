/*
 * Starts a program with posix_spawn and follows it by pid until waitpid has collected it. start()
 * prepares arguments, environment, signals and descriptors first, and hands back an empty object
 * with a problem text when a step fails. Afterwards running(), stop(), move assignment and the
 * destructor rely on reap(), which alone waits and fills status_. Once status_ is set the pid must
 * not be signalled again, because the system may give that number to another process.
 */
#include "engine/platform/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace engine::platform {

namespace {

// The game's environment with `extra` laid over it, as "NAME=value" texts.
std::vector<std::string> merged_environment(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    // An entry without '=' gives npos, so the whole entry counts as its name.
    const auto name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [n, v] : extra)
      if (n == name) replaced = true;
    if (!replaced) out.emplace_back(entry);
  }
  for (const auto& [n, v] : extra) out.push_back(n + "=" + v);
  return out;
}

// The output file, the previous run's kept beside it; -1 with the problem when it cannot be made.
int open_output(const std::filesystem::path& path, std::string& problem) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    std::filesystem::path old = path;
    old += ".1";
    // Replaces an older ".1", so one earlier run is kept; if the rename fails, the O_TRUNC below
    // empties the file instead.
    std::filesystem::rename(path, old, ec);
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) problem = "cannot write " + path.string() + ": " + std::strerror(errno);
  return fd;
}

}  // namespace

child_process child_process::start(const child_options& o, std::string& problem) {
  if (o.program.empty() || ::access(o.program.c_str(), X_OK) != 0) {
    problem = o.program.string() + " is not an executable program";
    return {};
  }
  // access() also grants X_OK on a searchable directory, so the file type is checked as well.
  struct stat st {};
  if (::stat(o.program.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    problem = o.program.string() + " is not a program file";
    return {};
  }
  int out_fd = -1;
  if (!o.output.empty()) {
    out_fd = open_output(o.output, problem);
    if (out_fd < 0) return {};
  }

  std::vector<std::string> argv_text{o.program.string()};
  argv_text.insert(argv_text.end(), o.args.begin(), o.args.end());
  // Pointers are taken only once argv_text is complete, since growing it could move the strings;
  // it must also outlive the spawn call.
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = merged_environment(o.env);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // The game's own handling of these (a closed pipe ignored, stop signals caught) is not the
  // child's: it starts from the defaults with nothing blocked.
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGCHLD, SIGHUP}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (o.own_group) {
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, flags);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // File actions run in the order added: out_fd has to be copied onto 1 and 2 before the closefrom
  // below closes it.
  if (out_fd >= 0) {
    posix_spawn_file_actions_adddup2(&files, out_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files, out_fd, STDERR_FILENO);
  }
  // Whatever the game has open (its profile, its sockets) stays the game's.
  posix_spawn_file_actions_addclosefrom_np(&files, 3);

  pid_t pid = 0;
  // The error number is the return value, not errno.
  const int failed = posix_spawn(&pid, o.program.c_str(), &files, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  if (out_fd >= 0) ::close(out_fd);
  if (failed != 0) {
    problem = "cannot start " + o.program.string() + ": " + std::strerror(failed);
    return {};
  }
  return child_process(pid);
}

child_process::child_process(child_process&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), status_(std::exchange(other.status_, std::nullopt)) {}

child_process& child_process::operator=(child_process&& other) noexcept {
  if (this != &other) {
    // Ends the child held so far, which may block for the default timeout; overwriting pid_ first
    // would leave it running and uncollected.
    stop();
    pid_ = std::exchange(other.pid_, 0);
    status_ = std::exchange(other.status_, std::nullopt);
  }
  return *this;
}

child_process::~child_process() { stop(); }

bool child_process::reap(bool block) {
  if (pid_ == 0 || status_) return true;
  int status = 0;
  pid_t r;
  do {
    // With WNOHANG a child still running gives 0, which falls through to the final false.
    r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    status_ = status;
    return true;
  }
  // Someone else collected it (or it was never ours to wait for): it is gone either way.
  if (r < 0 && errno == ECHILD) {
    // The real status is lost, so exit_status() then reads like a normal exit with code 0.
    status_ = 0;
    return true;
  }
  return false;
}

bool child_process::running() { return pid_ != 0 && !reap(false); }

bool child_process::stop(std::chrono::milliseconds timeout) {
  if (!running()) return true;
  ::kill(pid_, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (reap(false)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Catches a child that ended during the last sleep, or at once when the timeout is zero.
  if (reap(false)) return true;
  ::kill(pid_, SIGKILL);
  // SIGKILL cannot be caught or ignored, so this wait needs no time limit.
  reap(true);
  return false;
}

}  // namespace engine::platform
