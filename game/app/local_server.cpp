/*
 * Decides whether a run needs a server of its own and, if so, starts separ-server, waits until it
 * accepts connections and ends it with the run. The base address is parsed into a target, a TCP
 * probe asks whether something listens there, and the answer picks between using that and starting
 * a child process with a freshly written configuration. This advances through step(), called once
 * a frame, and the system class at the end compares the state with the last one it reported to
 * write the logs.
 */
#include "game/app/local_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/net/address.hpp"
#include "engine/platform/platform.hpp"

namespace game {

namespace fs = std::filesystem;

std::optional<server_target> parse_server_target(std::string_view base) {
  server_target t;
  if (base.starts_with("https://")) {
    t.https = true;
    base.remove_prefix(8);
  } else if (base.starts_with("http://")) {
    base.remove_prefix(7);
  } else {
    return std::nullopt;
  }
  const std::string_view authority = base.substr(0, base.find_first_of("/?#"));
  // An authority with '@' carries user information, which would otherwise end up inside the host
  // name.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  std::string_view host = authority, port;
  // An IPv6 literal has colons of its own, so the port is looked for only after the closing
  // bracket: "[::1]:8080" gives host "::1" and port "8080". Anything but a colon after the bracket
  // refuses the address.
  if (authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  t.host = std::string(host);
  t.port = t.https ? 443 : 80;
  if (!port.empty()) {
    int p = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), p);
    // The end check refuses trailing characters such as "80x", which from_chars alone would read
    // as 80. The range check also keeps the later cast to uint16_t from changing the port.
    if (ec != std::errc() || end != port.data() + port.size() || p < 1 || p > 65535) return std::nullopt;
    t.port = p;
  }
  // The loopback rules are the web system's own: what it would send plain HTTP to.
  t.loopback = engine::is_loopback_host(t.host);
  return t;
}

// The order matters: headless wins over everything, and the target is tested for presence before
// it is read. The value of answers counts only once the target is known to be plain HTTP on
// loopback, so step() can call this before probing to learn whether a probe is worth making.
local_server_choice choose_local_server(bool headless, const std::optional<server_target>& target, bool answers) {
  if (headless) return local_server_choice::never_headless;
  if (!target || !target->loopback || target->https) return local_server_choice::never_remote;
  return answers ? local_server_choice::use_running : local_server_choice::start;
}

std::string_view choice_name(local_server_choice c) {
  switch (c) {
    case local_server_choice::start: return "start";
    case local_server_choice::use_running: return "use_running";
    case local_server_choice::never_remote: return "remote";
    case local_server_choice::never_headless: return "headless";
  }
  return "?";
}

std::string_view state_name(local_server::state s) {
  switch (s) {
    case local_server::state::deciding: return "deciding";
    case local_server::state::probing: return "probing";
    case local_server::state::starting: return "starting";
    case local_server::state::ready: return "ready";
    case local_server::state::used_running: return "used_running";
    case local_server::state::not_needed: return "not_needed";
    case local_server::state::failed: return "failed";
    case local_server::state::stopped: return "stopped";
  }
  return "?";
}

std::vector<fs::path> server_program_candidates(const fs::path& game_dir, std::string_view setting) {
  if (!setting.empty()) {
    const fs::path p(setting);
    return {p.is_absolute() ? p : game_dir / p};
  }
  const char* name = "separ-server";
  // With the game in build/game/app the second candidate is build/server/separ-server; with the
  // game in /usr/bin the third is /usr/libexec/separ/separ-server.
  return {game_dir / name, game_dir.parent_path().parent_path() / "server" / name,
          game_dir.parent_path() / "libexec" / "separ" / name};
}

std::optional<fs::path> find_server_program(const std::vector<fs::path>& candidates) {
  for (const auto& c : candidates) {
    std::error_code ec;
    // The regular file test keeps out folders, for which X_OK means that they can be entered. The
    // error_code overload makes a missing candidate a plain no instead of an exception.
    if (fs::is_regular_file(c, ec) && ::access(c.c_str(), X_OK) == 0) return fs::weakly_canonical(c, ec);
  }
  return std::nullopt;
}

fs::path own_program_dir() {
  std::error_code ec;
  const auto self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path(ec) : self.parent_path();
}

// --- the probe ---

namespace {

// The socket addresses of a loopback host (never looked up: "localhost" may be either family).
std::vector<sockaddr_storage> loopback_addresses(const server_target& t) {
  // The characters of the host choose the family: a colon means IPv6, digits and dots alone mean
  // IPv4, and any other text gives both loopback addresses. Text that inet_pton refuses adds
  // nothing, so the list can be empty.
  std::vector<sockaddr_storage> out;
  auto v4 = [&](const char* text) {
    sockaddr_storage s{};
    auto* a = reinterpret_cast<sockaddr_in*>(&s);
    a->sin_family = AF_INET;
    a->sin_port = htons(static_cast<uint16_t>(t.port));
    if (inet_pton(AF_INET, text, &a->sin_addr) == 1) out.push_back(s);
  };
  auto v6 = [&](const char* text) {
    sockaddr_storage s{};
    auto* a = reinterpret_cast<sockaddr_in6*>(&s);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(static_cast<uint16_t>(t.port));
    if (inet_pton(AF_INET6, text, &a->sin6_addr) == 1) out.push_back(s);
  };
  if (t.host.find(':') != std::string::npos) {
    v6(t.host.c_str());
  } else if (t.host.find_first_not_of("0123456789.") == std::string::npos) {
    v4(t.host.c_str());
  } else {  // "localhost", in whatever case
    v4("127.0.0.1");
    v6("::1");
  }
  return out;
}

}  // namespace

// Starts one non-blocking connection per address and keeps the sockets that connected or are still
// trying; the time limit runs from here. An attempt refused at once is closed, and if none is left
// the first call to answered() returns false.
tcp_probe::tcp_probe(const server_target& t, std::chrono::milliseconds limit)
    : deadline_(std::chrono::steady_clock::now() + limit) {
  for (const auto& addr : loopback_addresses(t)) {
    const int fd = ::socket(addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    const socklen_t len = addr.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0 || errno == EINPROGRESS) {
      fds_.push_back(fd);
    } else {
      ::close(fd);
    }
  }
}

tcp_probe::~tcp_probe() {
  for (int fd : fds_) ::close(fd);
}

// One accepted connection is enough for true, while a failed one is closed and dropped so that the
// others can still win. With "localhost", a refused IPv6 attempt leaves the IPv4 one pending. When
// all have failed the answer is false without waiting for the deadline.
std::optional<bool> tcp_probe::answered() {
  for (auto it = fds_.begin(); it != fds_.end();) {
    pollfd p{*it, POLLOUT, 0};
    // A timeout of 0 makes poll return immediately, and a result of 0 means that this attempt is
    // still pending.
    if (::poll(&p, 1, 0) == 0) {
      ++it;
      continue;
    }
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(*it, SOL_SOCKET, SO_ERROR, &err, &len);
    // A failed connection can be reported as writable too, so SO_ERROR decides. The accepted
    // socket stays in fds_ and is closed by the destructor.
    if (err == 0 && (p.revents & POLLOUT)) return true;
    ::close(*it);
    it = fds_.erase(it);
  }
  // The deadline is tested after the sockets, so a connection accepted during a long frame still
  // counts even when the time has run out.
  if (fds_.empty() || std::chrono::steady_clock::now() >= deadline_) return false;
  return std::nullopt;
}

// --- the server's start ---

namespace {

// The configuration document, private to the user: it holds the keys, which a command line
// would show to every user of the machine. Written whole and renamed into place.
bool write_private_json(const fs::path& path, const nlohmann::json& doc, std::string& problem) {
  // The temporary file lies beside the target, so the rename stays within one file system and
  // replaces the old document in a single step.
  fs::path tmp = path;
  tmp += ".tmp";
  // The mode passed to open applies only when the file is created; the fchmod that follows also
  // narrows a .tmp left over from an earlier run, before any key is written to it.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    problem = "cannot write " + tmp.string() + ": " + std::strerror(errno);
    return false;
  }
  ::fchmod(fd, 0600);
  const std::string text = doc.dump(2) + "\n";
  size_t done = 0;
  while (done < text.size()) {
    // A write may take only part of the text or be interrupted by a signal, so the loop goes on
    // from done; any other failure leaves done short, which the size check below catches.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // The data is forced to disk before the rename, so that a crash cannot leave the final name on
  // an incomplete file.
  const bool ok = done == text.size() && ::fsync(fd) == 0;
  ::close(fd);
  std::error_code ec;
  if (ok) fs::rename(tmp, path, ec);
  if (!ok || ec) {
    fs::remove(tmp, ec);
    problem = "cannot write " + path.string();
    return false;
  }
  return true;
}

// The address the server listens on: the base address's, with "localhost" as the one address
// that every client tries first.
std::string listen_text(const server_target& t) {
  // Puts back the brackets that parsing removed: host "::1" with port 8080 becomes "[::1]:8080".
  if (t.host.find(':') != std::string::npos) return "[" + t.host + "]:" + std::to_string(t.port);
  const bool named = t.host.find_first_not_of("0123456789.") != std::string::npos;
  return (named ? std::string("127.0.0.1") : t.host) + ":" + std::to_string(t.port);
}

}  // namespace

local_server::local_server(local_server_options o) : o_(std::move(o)) {}

local_server::~local_server() { stop(); }

// The common end of a start that went wrong: it drops the probe and stops a child that still runs.
// In the failed state waiting() is false, so step() does nothing more and the start-up screen is
// no longer held.
void local_server::fail(std::string why) {
  problem_ = std::move(why);
  probe_.reset();
  if (child_.running()) child_.stop();
  state_ = state::failed;
}

// Needs target_ to be set, which step() has done before it calls this. The configuration is
// written before the child starts because the child is given its path; a failure at any stage goes
// through fail() and leaves no server running.
void local_server::begin_start() {
  const auto program = find_server_program(server_program_candidates(o_.game_dir, o_.settings.local_server));
  if (!program) {
    fail(o_.settings.local_server.empty()
             ? "no separ-server beside the game (" + o_.game_dir.string() + ")"
             : "the local_server setting names no program: " + o_.settings.local_server);
    return;
  }
  std::error_code ec;
  fs::create_directories(o_.data_dir, ec);
  // Replaces the permissions of a folder that already existed as well. Errors here and in the line
  // above are not reported on their own; a folder that cannot be used shows up when the
  // configuration is written.
  fs::permissions(o_.data_dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  nlohmann::json cfg = {
      {"base_address", o_.settings.base_address},
      {"site_address", o_.settings.site_address},
      {"client_key", o_.settings.client_key},
      {"service_key", o_.settings.service_key},
      {"log_api_key", o_.settings.log_api_key},
      {"missions_api_key", o_.settings.missions_api_key},
      {"package_name", o_.settings.package_name},
  };
  if (!o_.newest_version.empty()) cfg["newest_version"] = o_.newest_version;
  std::string why;
  if (!write_private_json(config_path(), cfg, why)) {
    fail(why);
    return;
  }
  engine::platform::child_options co;
  co.program = *program;
  co.args = {"--listen", listen_text(*target_), "--db", (o_.data_dir / "separ.db").string(),
             "--config", config_path().string(), "--content", o_.content_dir.string(),
             "--parent-pid", std::to_string(::getpid())};
  co.output = log_path();
  // Started from the thread that runs the frames, which lives as long as the game: the kernel's
  // signal to the server comes when the thread that started it ends, not the whole process.
  child_ = engine::platform::child_process::start(co, why);
  if (!child_.pid()) {
    fail(why);
    return;
  }
  started_ = std::chrono::steady_clock::now();
  state_ = state::starting;
}

// Each call does what can be done without waiting and returns. The usual path is deciding,
// probing, starting, ready; the other outcomes leave it early and are final.
void local_server::step() {
  switch (state_) {
    case state::deciding: {
      target_ = parse_server_target(o_.settings.base_address);
      // The false stands in for an answer not yet known: a result of start here means only that
      // the target is worth probing.
      choice_ = choose_local_server(o_.headless, target_, false);
      if (choice_ != local_server_choice::start) {
        state_ = state::not_needed;
        return;
      }
      probe_ = std::make_unique<tcp_probe>(*target_, o_.probe_time);
      state_ = state::probing;
      // Falls through so that the new probe is asked in the same frame.
      [[fallthrough]];
    }
    case state::probing: {
      const auto answered = probe_->answered();
      if (!answered) return;
      probe_.reset();
      choice_ = choose_local_server(o_.headless, target_, *answered);
      if (choice_ == local_server_choice::use_running) {
        state_ = state::used_running;
        return;
      }
      begin_start();
      return;
    }
    case state::starting: {
      // A probe gives one answer and is then dropped, so while the server is coming up and refuses
      // connections, a new attempt is made on a later frame until one is accepted or start_time
      // runs out.
      if (!probe_) probe_ = std::make_unique<tcp_probe>(*target_, o_.probe_time);
      const auto answered = probe_->answered();
      if (answered) {
        probe_.reset();
        const bool ours = child_.running();
        // A server that ended at start may have lost the port to another game's, which then serves.
        if (*answered) {
          state_ = ours ? state::ready : state::used_running;
          return;
        }
        // Nobody answers and the child is gone, so waiting for the rest of start_time would gain
        // nothing.
        if (!ours) {
          fail("separ-server ended at start (wait status " + std::to_string(child_.exit_status().value_or(0)) +
               "); see " + log_path().string());
          return;
        }
      }
      // Reached both when the probe is still pending and when it said no while the child lives.
      // The default limit of 10000 ms is shown as 10 s.
      if (std::chrono::steady_clock::now() - started_ > o_.start_time)
        fail("separ-server did not answer within " + std::to_string(o_.start_time.count() / 1000) + " s; see " +
             log_path().string());
      return;
    }
    default:
      return;
  }
}

// Can be called again without harm. A server that was already running is not a child of this
// object and is left alone, and the states used_running, not_needed and failed are kept, so the
// outcome can still be read.
void local_server::stop() {
  probe_.reset();
  if (child_.pid() && child_.running()) child_.stop();
  if (state_ == state::ready || state_ == state::starting) state_ = state::stopped;
}

// --- a part of the run ---

local_server_system::local_server_system(engine::world& w, local_server_options o) : w_(w), server_(std::move(o)) {}

local_server_system::~local_server_system() { stop(); }

void local_server_system::on_input() {
  if (!server_.waiting()) return;
  server_.step();
  report();
}

void local_server_system::stop() {
  if (server_.current() != local_server::state::ready && server_.current() != local_server::state::starting) return;
  // The pid is taken before the stop, so the log line does not depend on what the child object
  // keeps afterwards.
  const pid_t pid = server_.pid();
  server_.stop();
  w_.log().info("local server: stopped (pid " + std::to_string(pid) + ")");
  report();
}

// Writes once per change of state, as seen after a whole step: a call that goes from deciding
// through probing to starting reports starting alone.
void local_server_system::report() {
  const auto s = server_.current();
  if (s == reported_) return;
  // Remembered before the silent states return, so that they too count as handled.
  reported_ = s;
  // Headless runs never start a server and stay as they were, event for event.
  if (s == local_server::state::not_needed || s == local_server::state::probing) return;
  nlohmann::ordered_json fields = {{"state", state_name(s)}, {"port", server_.port()}};
  if (server_.pid()) fields["pid"] = server_.pid();
  switch (s) {
    case local_server::state::starting:
      w_.log().info("local server: nothing answers on port " + std::to_string(server_.port()) +
                    "; starting separ-server (pid " + std::to_string(server_.pid()) + ")");
      break;
    case local_server::state::ready:
      w_.log().info("local server: answering on port " + std::to_string(server_.port()));
      break;
    case local_server::state::used_running:
      w_.log().info("local server: a server answers on port " + std::to_string(server_.port()) + "; using it");
      break;
    case local_server::state::failed:
      fields["problem"] = server_.problem();
      w_.log().warning("local server: " + server_.problem());
      break;
    default:
      break;
  }
  w_.events().emit("local_server", fields);
}

// Takes the content folder from where the settings file lies and passes the game's own version on
// as the newest one. If the settings cannot be loaded, problem holds the loader's error and
// nothing else is looked up.
std::optional<local_server_options> run_local_server_options(const fs::path& settings_path, bool headless,
                                                             std::string& problem) {
  auto loaded = online::load_online_settings(settings_path);
  if (!loaded.settings) {
    problem = loaded.error;
    return std::nullopt;
  }
  local_server_options o;
  o.settings = std::move(*loaded.settings);
  o.content_dir = settings_path.parent_path();
  o.data_dir = engine::platform::user_data_dir() / "server";
  o.game_dir = own_program_dir();
  o.newest_version = std::string(engine::platform::app_version());
  o.headless = headless;
  return o;
}

}  // namespace game
