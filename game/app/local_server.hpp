#pragma once
// The game's own server. The guest way in needs the catalogues and an account, so a game that
// finds no server cannot be played past its first panel: when the configured base address is
// on loopback and nothing answers there, the game starts separ-server itself, with its data in
// the user's data folder, and stops it when the run ends. The server also watches the game's
// process, so a game killed outright does not leave it behind.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/platform/child_process.hpp"
#include "game/online/online_settings.hpp"

namespace game {

// Where the base address points.
struct server_target {
  bool https = false;
  std::string host;  // as written, without the brackets of an IPv6 literal
  int port = 0;      // the scheme's own when the address names none
  bool loopback = false;
};
// Nothing when the address is not http(s)://host[:port]/...
std::optional<server_target> parse_server_target(std::string_view base_address);

enum class local_server_choice {
  start,           // loopback, plain HTTP, nothing answers: the game starts its own
  use_running,     // something answers there: it is used as it is
  never_remote,    // elsewhere (or HTTPS, which only a configured server serves): never replaced
  never_headless,  // headless runs choose their own server or none
};
// `answers`: whether something accepted a connection at the target (asked only on loopback).
local_server_choice choose_local_server(bool headless, const std::optional<server_target>& target, bool answers);
std::string_view choice_name(local_server_choice c);

// Where separ-server may be, in the order tried. A `local_server` setting is the only
// candidate when given (a relative one beside the game's program); else beside the game's
// program, the build tree's server/ folder (the game being game/app/separ there), and an
// installed tree's libexec/separ.
std::vector<std::filesystem::path> server_program_candidates(const std::filesystem::path& game_dir,
                                                             std::string_view setting);
// The first candidate that is an executable file.
std::optional<std::filesystem::path> find_server_program(const std::vector<std::filesystem::path>& candidates);

// The folder of the running program (/proc/self/exe's).
std::filesystem::path own_program_dir();

struct local_server_options {
  online::online_settings settings;  // the base address and the keys the game sends
  std::filesystem::path content_dir;  // seeds a fresh database (its server/ folder)
  std::filesystem::path data_dir;     // the server's database, configuration and log go here
  std::filesystem::path game_dir;     // where the game's program is
  std::string newest_version;         // what the server answers the update check with
  bool headless = false;
  std::chrono::milliseconds probe_time{300};    // how long a connection may take to be accepted
  std::chrono::milliseconds start_time{10000};  // how long a started server may take to answer
};

// A connection attempt that never blocks: asked once a frame until it has an answer.
class tcp_probe {
public:
  tcp_probe(const server_target& t, std::chrono::milliseconds limit);
  ~tcp_probe();
  tcp_probe(const tcp_probe&) = delete;
  tcp_probe& operator=(const tcp_probe&) = delete;
  // Nothing while no attempt has finished and the time has not run out; true when one was
  // accepted.
  std::optional<bool> answered();

private:
  std::vector<int> fds_;
  std::chrono::steady_clock::time_point deadline_;
};

// The decision and the start as a state machine that never blocks the frame.
class local_server {
public:
  enum class state { deciding, probing, starting, ready, used_running, not_needed, failed, stopped };

  explicit local_server(local_server_options o);
  ~local_server();

  // Moves on as far as it can without waiting; once a frame.
  void step();
  // Stops a server the game started (SIGTERM, then SIGKILL), and waits for it.
  void stop();

  state current() const { return state_; }
  bool waiting() const { return state_ == state::deciding || state_ == state::probing || state_ == state::starting; }
  local_server_choice choice() const { return choice_; }
  pid_t pid() const { return child_.pid(); }
  int port() const { return target_ ? target_->port : 0; }
  const std::string& problem() const { return problem_; }
  // The server's configuration and log, in the data folder.
  std::filesystem::path config_path() const { return o_.data_dir / "config.json"; }
  std::filesystem::path log_path() const { return o_.data_dir / "server.log"; }

private:
  void begin_start();
  void fail(std::string why);

  local_server_options o_;
  std::optional<server_target> target_;
  state state_ = state::deciding;
  local_server_choice choice_ = local_server_choice::never_remote;
  std::unique_ptr<tcp_probe> probe_;
  engine::platform::child_process child_;
  std::chrono::steady_clock::time_point started_;
  std::string problem_;
};
std::string_view state_name(local_server::state s);

// The line the start-up screen shows while the game waits for its server.
inline constexpr std::string_view local_server_wait_line = "در حال راه‌اندازی سرور بازی…";

// The local server as a part of a run: stepped at the start of every frame, its changes
// written to the log and the event log (`local_server`), stopped when the run ends.
class local_server_system final : public engine::system {
public:
  local_server_system(engine::world& w, local_server_options o);
  ~local_server_system() override;
  void on_input() override;
  void stop();
  local_server& server() { return server_; }

private:
  void report();

  engine::world& w_;
  local_server server_;
  local_server::state reported_ = local_server::state::deciding;
};

// The options of a run of the program: the settings at `settings_path`, the data in the
// user's data folder's "server" folder. Nothing, with the problem, when the settings cannot
// be read.
std::optional<local_server_options> run_local_server_options(const std::filesystem::path& settings_path,
                                                             bool headless, std::string& problem);

}  // namespace game
