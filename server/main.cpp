// separ-server: the game server, and its operator commands under "admin".
#include <curl/curl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>
#include <thread>
#include <utility>

#include "server/admin.hpp"
#include "server/config.hpp"
#include "server/http.hpp"
#include "server/rank_index.hpp"
#include "server/service.hpp"
#include "server/storage.hpp"

namespace {

using namespace separ::server;

std::string usage() {
  return "usage: separ-server [--listen HOST:PORT] [--db PATH|postgresql://...] [--config FILE]\n"
         "                    [--content DIR] [--parent-pid PID]\n"
         "       separ-server admin [the same options] COMMAND\n" +
         admin_commands_help();
}

struct options {
  std::optional<std::string> listen, db, config, content, parent_pid;
  std::vector<std::string> rest;
};

std::optional<options> parse_args(int argc, char** argv, int first) {
  options o;
  for (int i = first; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::optional<std::string>& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    bool ok = true;
    if (a == "--listen") ok = value(o.listen);
    else if (a == "--db") ok = value(o.db);
    else if (a == "--config") ok = value(o.config);
    else if (a == "--content") ok = value(o.content);
    else if (a == "--parent-pid") ok = value(o.parent_pid);
    else o.rest.push_back(a);
    if (!ok) return std::nullopt;
  }
  return o;
}

struct opened {
  server_config cfg;
  std::unique_ptr<storage> db;
};

std::optional<opened> open_all(const options& o, const char* argv0) {
  std::string problem;
  const std::filesystem::path content = o.content ? std::filesystem::path(*o.content) : default_content_dir(argv0);
  std::optional<std::filesystem::path> config_file;
  if (o.config) config_file = *o.config;
  auto cfg = load_config(content, config_file, problem);
  if (!cfg) {
    std::cerr << "separ-server: " << problem << "\n";
    return std::nullopt;
  }
  if (o.content) cfg->content_dir = *o.content;
  if (o.listen) cfg->listen = *o.listen;
  if (o.db) cfg->database = *o.db;
  if (cfg->database.empty()) cfg->database = default_database_path().string();
  if (cfg->mail.outbox.empty() && cfg->mail.smtp_url.empty()) {
    const bool pg = cfg->database.rfind("postgres", 0) == 0;
    cfg->mail.outbox = (pg ? default_database_path() : std::filesystem::path(cfg->database)).parent_path() / "outbox";
  }
  auto db = open_storage(cfg->database, problem);
  if (!db) {
    std::cerr << "separ-server: " << problem << "\n";
    return std::nullopt;
  }
  try {
    if (!seed_from_content(*db, cfg->content_dir, problem)) {
      std::cerr << "separ-server: " << problem << "\n";
      return std::nullopt;
    }
  } catch (const storage_error& e) {
    std::cerr << "separ-server: " << e.what() << "\n";
    return std::nullopt;
  }
  return opened{std::move(*cfg), std::move(db)};
}

// The process the server was started for (the game that started it). When it is gone the
// server stops as on SIGTERM, however it ended: a game killed with SIGKILL runs no code of its
// own, so the server must notice by itself.
class parent_watch {
public:
  // Nothing when that process is gone already.
  static std::optional<parent_watch> begin(pid_t pid) {
    parent_watch w;
    w.pid_ = pid;
#ifdef __linux__
    if (getppid() == pid) {
      // The kernel tells us the moment our parent ends; the second look closes the window in
      // which it ended before it could.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != pid) return std::nullopt;
      w.was_parent_ = true;
      return w;
    }
    // Someone else's child: a descriptor of the process, unlike its number, is never reused.
    w.pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (w.pidfd_ < 0 && errno == ESRCH) return std::nullopt;
#endif
    if (w.gone()) return std::nullopt;
    return w;
  }
  parent_watch(parent_watch&& o) noexcept
      : pid_(o.pid_), was_parent_(o.was_parent_), pidfd_(std::exchange(o.pidfd_, -1)) {}
  parent_watch& operator=(parent_watch&& o) noexcept {
    std::swap(pid_, o.pid_);
    std::swap(was_parent_, o.was_parent_);
    std::swap(pidfd_, o.pidfd_);
    return *this;
  }
  ~parent_watch() {
    if (pidfd_ >= 0) close(pidfd_);
  }

  bool gone() const {
    if (was_parent_) return getppid() != pid_;
    if (pidfd_ >= 0) {
      pollfd p{pidfd_, POLLIN, 0};
      return poll(&p, 1, 0) > 0;
    }
    return kill(pid_, 0) != 0 && errno == ESRCH;
  }
  pid_t pid() const { return pid_; }

private:
  parent_watch() = default;
  pid_t pid_ = 0;
  bool was_parent_ = false;
  int pidfd_ = -1;
};

// Stop requests, a stop signal or the parent gone, taken by a thread of our own instead of a
// handler, so stopping needs no global. Made before any other thread, so that every thread
// inherits the blocked signals and none of them can die of one. A request that comes before
// the front runs (or while it is about to) is repeated until the front has stopped.
class stop_watch {
public:
  explicit stop_watch(std::optional<parent_watch> parent) : parent_(std::move(parent)) {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    thread_ = std::thread([this] { loop(); });
  }
  ~stop_watch() {
    quit_ = true;
    pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
  }
  stop_watch(const stop_watch&) = delete;
  stop_watch& operator=(const stop_watch&) = delete;

  bool requested() const { return requested_; }
  void serve_with(http_front* front) {
    std::lock_guard lock(m_);
    front_ = front;
  }

private:
  void loop() {
    while (!quit_) {
      const timespec tick{0, 200'000'000};
      const int sig = sigtimedwait(&set_, nullptr, &tick);
      if (quit_) break;
      if (!requested_ && (sig == SIGTERM || sig == SIGINT)) {
        requested_ = true;
      } else if (!requested_ && parent_ && parent_->gone()) {
        std::fprintf(stderr, "separ-server: process %d is gone; stopping\n", static_cast<int>(parent_->pid()));
        requested_ = true;
      }
      if (!requested_) continue;
      std::lock_guard lock(m_);
      if (front_) front_->stop();
    }
  }

  sigset_t set_;
  std::optional<parent_watch> parent_;
  std::atomic<bool> requested_{false}, quit_{false};
  std::mutex m_;
  http_front* front_ = nullptr;
  std::thread thread_;
};

int serve(opened& o, stop_watch& stops) {
  const auto addr = parse_listen(o.cfg.listen);
  if (!addr) {
    std::cerr << "separ-server: --listen wants HOST:PORT, not " << o.cfg.listen << "\n";
    return 2;
  }
  const bool tls = !o.cfg.tls_cert.empty() && !o.cfg.tls_key.empty();
  if (!tls && !is_loopback_host(addr->host)) {
    std::cerr << "separ-server: plain HTTP is served on loopback only; configure tls_cert and tls_key\n";
    return 2;
  }
  rank_index board;
  game_service service(o.cfg, *o.db, board);
  std::unique_ptr<board_follower> follower;
  try {
    follower = std::make_unique<board_follower>(service, *o.db);
  } catch (const storage_error& e) {
    std::cerr << "separ-server: " << e.what() << "\n";
    return 1;
  }
  http_front front(o.cfg, service, [](std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  });
  if (!front.valid()) {
    std::cerr << "separ-server: the TLS certificate or key does not load\n";
    return 1;
  }
  const int port = front.bind(addr->host, addr->port);
  if (port < 0) {
    std::cerr << "separ-server: cannot listen on " << o.cfg.listen << "\n";
    return 1;
  }
  std::printf("separ-server: %s on %s:%d, %zu on the leaderboard\n", tls ? "https" : "http",
              addr->host.c_str(), port, board.size());
  std::fflush(stdout);

  stops.serve_with(&front);
  const bool ok = stops.requested() || front.run();
  stops.serve_with(nullptr);
  return ok ? 0 : 1;
}

int admin(opened& o, const std::vector<std::string>& words) {
  return run_admin_command({o.cfg, *o.db, std::cout, std::cerr}, words, usage());
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      std::fputs(usage().c_str(), stdout);
      return 0;
    }
  const bool is_admin = argc > 1 && std::string_view(argv[1]) == "admin";
  const auto o = parse_args(argc, argv, is_admin ? 2 : 1);
  if (!o || (!is_admin && !o->rest.empty())) {
    std::fputs(usage().c_str(), stderr);
    return 2;
  }
  std::optional<parent_watch> parent;
  if (o->parent_pid && !is_admin) {
    const auto pid = separ::protocol::parse_int32(*o->parent_pid);
    if (!pid || *pid <= 1) {
      std::cerr << "separ-server: --parent-pid wants a process id, not " << *o->parent_pid << "\n";
      return 2;
    }
    parent = parent_watch::begin(*pid);
    if (!parent) {
      std::cerr << "separ-server: process " << *pid << " is gone; not starting\n";
      return 0;
    }
  }
  // Once, before any thread: the SMTP transport's library wants it so.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::optional<stop_watch> stops;
  if (!is_admin) stops.emplace(std::move(parent));
  auto opened_all = open_all(*o, argv[0]);
  if (!opened_all) return 1;
  // Stopped while the database opened: nothing was served, nothing is left half done.
  if (stops && stops->requested()) return 0;
  try {
    return is_admin ? admin(*opened_all, o->rest) : serve(*opened_all, *stops);
  } catch (const storage_error& e) {
    std::cerr << "separ-server: " << e.what() << "\n";
    return 1;
  }
}
