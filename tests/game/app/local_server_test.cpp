// The game's own server: when it is started, where it is found, that it answers with the
// game's keys, and that it never outlives the game, even one killed with SIGKILL.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/platform/child_process.hpp"
#include "game/app/local_server.hpp"
#include "tests/support/source_files.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wait_for.hpp"
#include "tests/support/xvfb.hpp"

namespace fs = std::filesystem;
using game::local_server;
using game::local_server_choice;
using separ_test::read_all;
using separ_test::source_dir;
using separ_test::wait_for;

namespace {

// A port nothing listens on (a moment ago).
int free_port() {
  // The port stays zero from the braces, so bind lets the kernel pick an unused one. The socket
  // never listens or connects, so closing it frees the number at once for the server under test.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  // Reads back the address the kernel filled in. The port is in network byte order, hence the
  // ntohs on return.
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// The body of a plain GET on loopback; empty when nothing answers.
std::string http_get(int port, const std::string& target) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return {};
  }
  // "Connection: close" is what ends the read loop below: it reads until the peer closes the
  // connection and does not look at any Content-Length.
  const std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  if (write(fd, req.data(), req.size()) != static_cast<ssize_t>(req.size())) {
    close(fd);
    return {};
  }
  std::string reply;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) reply.append(buf, static_cast<size_t>(n));
  close(fd);
  // The body starts four bytes past the start of the blank line that ends the headers. The status
  // line is ignored, so an error page with a body counts as an answer too. A reply without that
  // blank line gives an empty string, the same as a refused connection.
  const auto body = reply.find("\r\n\r\n");
  return body == std::string::npos ? std::string() : reply.substr(body + 4);
}

// Whether a process of ours is gone: reaped here (the test adopts orphans, see below) or never ours.
bool ended(pid_t pid, int* status = nullptr) {
  // With WNOHANG, waitpid gives 0 while a child still runs, its pid on the call that reaps it, and
  // -1 when it is not a child of this process. In the last case signal 0 probes whether the
  // process exists. The status is written only by the reaping call; later calls still return true
  // but leave it untouched.
  int s = 0;
  const pid_t r = waitpid(pid, &s, WNOHANG);
  if (r == pid && status) *status = s;
  return r == pid || (r < 0 && kill(pid, 0) != 0);
}

// Orphans of this test's children come to the test instead of init, so that the test can see
// them end and how (an init that never reaps would keep them as zombies).
struct adopt_orphans {
  // The setting belongs to the whole process and takes effect at the moment a parent dies, so an
  // instance must exist before that parent is killed. The destructor clears it for the tests that
  // follow.
  adopt_orphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~adopt_orphans() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

// Settings for a server on the given loopback port, with keys unlike the development one, so that
// a test can tell which key the server was given. Callers change single fields afterwards for the
// remote, headless and missing-program cases.
game::local_server_options options_for(const fs::path& data, int port) {
  game::local_server_options o;
  o.settings.base_address = "http://127.0.0.1:" + std::to_string(port) + "/";
  o.settings.site_address = o.settings.base_address;
  o.settings.client_key = "local-test-client-key";
  o.settings.service_key = "local-test-service-key";
  // A program named here replaces the search around game_dir, so game_dir can be the bare data
  // folder.
  o.settings.local_server = SEPAR_SERVER_BINARY;
  o.content_dir = source_dir() / "content";
  o.data_dir = data;
  o.game_dir = data;
  o.newest_version = "1.2.3";
  return o;
}

// Steps as a frame loop would, until the decision and the wait are over.
void settle(local_server& s, double seconds = 20) {
  // The result of wait_for is dropped: running out of time is not reported here, so the caller has
  // to check current() afterwards.
  wait_for([&] {
    s.step();
    return !s.waiting();
  }, seconds);
}

// The returned object owns the process: when it goes out of scope the server is stopped, so
// callers keep it in a variable. The check is an EXPECT because gtest's ASSERT macros cannot be
// used in a function that returns a value.
engine::platform::child_process start_server(const std::vector<std::string>& args, const fs::path& log) {
  engine::platform::child_options o;
  o.program = SEPAR_SERVER_BINARY;
  o.args = args;
  o.output = log;
  std::string problem;
  auto c = engine::platform::child_process::start(o, problem);
  EXPECT_GT(c.pid(), 0) << problem;
  return c;
}

}  // namespace

TEST(child_process, arguments_and_environment_arrive_verbatim_and_output_is_kept_with_the_last_run) {
  separ_test::temp_dir dir("child");
  engine::platform::child_options o;
  // After -c and its script, the shell takes the next word, "sh", as $0, so "$@" begins at "a b".
  // printf repeats its format for each argument, which puts a bar after every value and makes a
  // split, joined or expanded argument visible.
  o.program = "/bin/sh";
  // No shell reads these: the child is handed them one by one.
  o.args = {"-c", "printf '%s|' \"$@\" \"$CHILD_TEST_VALUE\"", "sh", "a b", "$(touch hacked)", ";", "*"};
  o.env = {{"CHILD_TEST_VALUE", "v=1 2"}};
  o.output = dir.path / "out.log";
  // The second start moves the first run's out.log to out.log.1 and begins a new one. Each file
  // must therefore hold exactly one run's line, not two appended.
  for (int run = 0; run < 2; ++run) {
    std::string problem;
    auto c = engine::platform::child_process::start(o, problem);
    ASSERT_GT(c.pid(), 0) << problem;
    ASSERT_TRUE(wait_for([&] { return !c.running(); }, 10));
    EXPECT_TRUE(WIFEXITED(*c.exit_status()) && WEXITSTATUS(*c.exit_status()) == 0);
  }
  EXPECT_EQ(read_all(dir.path / "out.log"), "a b|$(touch hacked)|;|*|v=1 2|");
  EXPECT_EQ(read_all(dir.path / "out.log.1"), "a b|$(touch hacked)|;|*|v=1 2|") << "the run before is kept";
  // Had a shell expanded the argument, touch would have left this file in the working directory.
  EXPECT_FALSE(fs::exists("hacked"));
  struct stat st {};
  ASSERT_EQ(stat((dir.path / "out.log").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(child_process, stop_escalates_to_sigkill_and_reaps_and_refuses_what_is_not_a_program) {
  engine::platform::child_options o;
  o.program = "/bin/sh";
  // An ignored signal stays ignored across exec, so sleep ignores SIGTERM as well. The exec also
  // keeps the same pid, so the process being stopped is the sleep itself and not a shell waiting
  // for it.
  o.args = {"-c", "trap '' TERM; exec sleep 30"};
  std::string problem;
  auto stubborn = engine::platform::child_process::start(o, problem);
  ASSERT_GT(stubborn.pid(), 0) << problem;
  const pid_t pid = stubborn.pid();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // until the trap is set
  // False means that the process did not end within the 200 ms and had to be killed. The exit
  // status can still be read afterwards and names SIGKILL.
  EXPECT_FALSE(stubborn.stop(std::chrono::milliseconds(200))) << "it ignores SIGTERM";
  EXPECT_FALSE(stubborn.running());
  EXPECT_TRUE(WIFSIGNALED(*stubborn.exit_status()) && WTERMSIG(*stubborn.exit_status()) == SIGKILL);
  // Signal 0 still succeeds on a zombie, so its failure shows that the process was waited for, not
  // just killed.
  EXPECT_NE(kill(pid, 0), 0) << "reaped, not left a zombie";

  o.args = {"-c", "exec sleep 30"};
  pid_t dropped = 0;
  {
    // The inner scope ends the owner's life while sleep still has most of its 30 seconds to go.
    // Only the destructor can have ended the process by the check that follows.
    auto c = engine::platform::child_process::start(o, problem);
    dropped = c.pid();
    ASSERT_GT(dropped, 0);
  }
  EXPECT_NE(kill(dropped, 0), 0) << "its owner gone, it is stopped and reaped";

  // In turn a plain text file, a folder, a missing path and an empty path. Each must give pid 0
  // and its own message; problem is cleared every time so that an earlier text cannot satisfy the
  // check.
  for (const char* not_a_program : {"/etc/hostname", "/tmp", "/no/such/program", ""}) {
    o.program = not_a_program;
    problem.clear();
    auto c = engine::platform::child_process::start(o, problem);
    EXPECT_EQ(c.pid(), 0) << not_a_program;
    EXPECT_FALSE(c.running());
    EXPECT_FALSE(problem.empty());
  }
}

// The order of the rules shows in the rows where two apply. Headless with a remote address gives
// never_headless, so headless comes first; a remote address that answers is still never_remote.
// Whether something answers matters only for plain http on loopback, where it decides between
// start and use_running. Https on loopback and an unreadable address count as remote.
TEST(local_server_choice, table) {
  const auto loopback = game::parse_server_target("http://127.0.0.1:8480/");
  const auto named = game::parse_server_target("http://localhost:8480/game/");
  const auto remote = game::parse_server_target("https://play.example.org/");
  const auto tls_here = game::parse_server_target("https://127.0.0.1:8443/");
  struct row {
    const char* what;
    bool headless;
    std::optional<game::server_target> target;
    bool answers;
    local_server_choice want;
  };
  const row rows[] = {
      {"loopback, nothing answers", false, loopback, false, local_server_choice::start},
      {"localhost, nothing answers", false, named, false, local_server_choice::start},
      {"loopback, a server answers", false, loopback, true, local_server_choice::use_running},
      {"remote", false, remote, false, local_server_choice::never_remote},
      {"remote that answers", false, remote, true, local_server_choice::never_remote},
      {"https on loopback", false, tls_here, false, local_server_choice::never_remote},
      {"no readable address", false, std::nullopt, false, local_server_choice::never_remote},
      {"headless, loopback, silent", true, loopback, false, local_server_choice::never_headless},
      {"headless, remote", true, remote, false, local_server_choice::never_headless},
  };
  for (const auto& r : rows)
    EXPECT_EQ(game::choose_local_server(r.headless, r.target, r.answers), r.want) << r.what;
}

TEST(local_server_choice, base_addresses) {
  struct row {
    const char* address;
    bool ok;
    bool https;
    const char* host;
    int port;
    bool loopback;
  };
  const row rows[] = {
      {"http://127.0.0.1:8480/", true, false, "127.0.0.1", 8480, true},
      {"http://127.4.5.6/", true, false, "127.4.5.6", 80, true},
      {"http://LocalHost:9000/game/", true, false, "LocalHost", 9000, true},
      {"http://[::1]:8480/", true, false, "::1", 8480, true},
      {"https://play.example.org/", true, true, "play.example.org", 443, false},
      {"http://127.0.0.1.example.org:8480/", true, false, "127.0.0.1.example.org", 8480, false},
      {"http://0177.0.0.1:8480/", true, false, "0177.0.0.1", 8480, false},
      {"http://user@127.0.0.1:8480/", false},
      {"http://127.0.0.1:0/", false},
      {"http://127.0.0.1:70000/", false},
      {"http://127.0.0.1:84x0/", false},
      {"http://[::1/", false},
      {"ftp://127.0.0.1/", false},
      {"", false},
  };
  for (const auto& r : rows) {
    const auto t = game::parse_server_target(r.address);
    ASSERT_EQ(t.has_value(), r.ok) << r.address;
    // Rows with ok false give no further values; their remaining fields are zero or null and must
    // not be compared.
    if (!t) continue;
    EXPECT_EQ(t->https, r.https) << r.address;
    EXPECT_EQ(t->host, r.host) << r.address;
    EXPECT_EQ(t->port, r.port) << r.address;
    EXPECT_EQ(t->loopback, r.loopback) << r.address;
  }
}

TEST(local_server_program, candidates_in_order_and_the_first_executable_wins) {
  separ_test::temp_dir dir("srvfind");
  // Three levels deep because two of the candidates climb: one goes up two folders to
  // build/server, the other up one to build/game/libexec. All of them stay inside the temporary
  // folder.
  const fs::path game_dir = dir.path / "build" / "game" / "app";
  fs::create_directories(game_dir);
  // An absolute setting is taken as it is, and a relative one is joined to the game's folder.
  // Either way it is the sole candidate, with no fallback to the usual places.
  EXPECT_EQ(game::server_program_candidates(game_dir, "/opt/s/separ-server"),
            std::vector<fs::path>{"/opt/s/separ-server"});
  EXPECT_EQ(game::server_program_candidates(game_dir, "tools/srv"), std::vector<fs::path>{game_dir / "tools/srv"});
  const auto found = game::server_program_candidates(game_dir, "");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], game_dir / "separ-server");
  EXPECT_EQ(found[1], dir.path / "build" / "server" / "separ-server");
  EXPECT_EQ(found[2], dir.path / "build" / "game" / "libexec" / "separ" / "separ-server");

  EXPECT_FALSE(game::find_server_program(found)) << "none exists";
  auto make = [](const fs::path& p, fs::perms mode) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\n";
    fs::permissions(p, mode);
  };
  // The only usable program is put in last place, so finding it proves that both earlier
  // candidates were examined and rejected.
  make(found[2], fs::perms::owner_all);
  make(found[0], fs::perms::owner_read | fs::perms::owner_write);  // not executable: passed over
  fs::create_directories(found[1]);                                 // a folder: passed over
  // The result comes back in canonical form, so the expected path is made canonical too; otherwise
  // a symbolic link in the temporary folder's path would make equal files compare unequal.
  EXPECT_EQ(game::find_server_program(found), fs::weakly_canonical(found[2]));
}

TEST(local_server_program, a_missing_program_fails_at_once_and_says_where_it_looked) {
  separ_test::temp_dir dir("srvmissing");
  auto o = options_for(dir.path, free_port());
  o.settings.local_server = (dir.path / "no-such-server").string();
  local_server s(o);
  // Two seconds instead of the default twenty: the failure must come from finding no program, not
  // from waiting for a server to answer.
  settle(s, 2);
  EXPECT_EQ(s.current(), local_server::state::failed);
  EXPECT_NE(s.problem().find("no-such-server"), std::string::npos) << s.problem();
  EXPECT_EQ(s.pid(), 0);
}

TEST(local_server_program, headless_and_remote_runs_never_start_one) {
  separ_test::temp_dir dir("srvnever");
  auto headless = options_for(dir.path, free_port());
  headless.headless = true;
  // The port has no meaning here, because the next line replaces the address built from it. The
  // headless case keeps its loopback address, so only the flag can hold the server back.
  auto remote = options_for(dir.path, 0);
  remote.settings.base_address = "https://play.example.org/";
  for (const auto& o : {headless, remote}) {
    local_server s(o);
    // A single step is enough, since neither case has anything to wait for.
    s.step();
    EXPECT_EQ(s.current(), local_server::state::not_needed);
    EXPECT_EQ(s.pid(), 0);
  }
  // A run that needs no server must not leave a configuration file with keys in the data folder
  // either.
  EXPECT_FALSE(fs::exists(dir.path / "config.json"));
}

TEST(local_server_run, starts_answers_with_the_game_keys_is_shared_and_stops) {
  separ_test::temp_dir dir("srvrun");
  const int port = free_port();
  local_server s(options_for(dir.path / "server", port));
  settle(s);
  // Everything below talks to the running server, so the test ends here if it is not ready and
  // prints the server's log with the reason.
  ASSERT_EQ(s.current(), local_server::state::ready) << s.problem() << "\n" << read_all(s.log_path());
  const pid_t pid = s.pid();
  ASSERT_GT(pid, 0);

  // The game's keys open it; nothing else does.
  EXPECT_EQ(http_get(port, "/korvan.php?stuff=get_data_game_lvl_version&username=&sckey=local-test-client-key"),
            "1");
  // The update check hears of the game's own version: a server of this build has nothing newer.
  EXPECT_EQ(http_get(port, "/korvan.php?stuff=uptavaible&username=&sckey=local-test-client-key"), "1.2.3");
  EXPECT_NE(http_get(port, "/korvan.php?stuff=get_data_game_lvl_version&username=&sckey=separ-development-client-key"),
            "1");
  // Seeded: the catalogues are there.
  EXPECT_NE(http_get(port, "/korvan.php?stuff=get_data_missile&username=&sckey=local-test-client-key").find('['),
            std::string::npos);

  // The keys are in a file private to the user, never on the command line.
  const std::string cmdline = read_all("/proc/" + std::to_string(pid) + "/cmdline");
  EXPECT_EQ(cmdline.find("local-test-client-key"), std::string::npos);
  EXPECT_NE(cmdline.find("--parent-pid"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(s.config_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(fs::exists(dir.path / "server" / "separ.db"));

  // A second game finds it answering and uses it as it is.
  local_server second(options_for(dir.path / "second", port));
  settle(second);
  EXPECT_EQ(second.current(), local_server::state::used_running);
  EXPECT_EQ(second.pid(), 0);
  second.stop();
  EXPECT_EQ(kill(pid, 0), 0) << "a server the game did not start is not the game's to stop";

  s.stop();
  EXPECT_EQ(s.current(), local_server::state::stopped);
  EXPECT_NE(kill(pid, 0), 0) << "stopped and reaped";
  // http_get returns an empty string when the connection is refused, so this shows that the port
  // is closed as well as the process gone.
  EXPECT_TRUE(http_get(port, "/korvan.php?stuff=chkuser&username=a&sckey=local-test-client-key").empty());
}

TEST(server_parent_watch, the_server_ends_soon_after_its_parent_is_killed) {
  separ_test::temp_dir dir("srvparent");
  // Must come before the kill below: the server is a grandchild, and only once it is handed to
  // this process can waitpid deliver its exit status.
  adopt_orphans adopt;
  const int port = free_port();
  int fds[2];
  // The pipe brings the server's pid back from the forked parent, the only process that learns it
  // from the start call.
  ASSERT_EQ(pipe(fds), 0);
  // A small parent that starts the server the way the game does and then just lives.
  const pid_t parent = fork();
  ASSERT_GE(parent, 0);
  // The forked copy must never return into gtest, so it either exits with _exit or pauses for
  // good. Pausing also keeps the server object alive. SIGKILL runs no destructors, so nothing but
  // the server's own watch can end it.
  if (parent == 0) {
    close(fds[0]);
    engine::platform::child_options o;
    o.program = SEPAR_SERVER_BINARY;
    // getpid() runs in the forked process, so the server watches that small parent and not the
    // test.
    o.args = {"--listen", "127.0.0.1:" + std::to_string(port), "--db", (dir.path / "s.db").string(),
              "--content", (source_dir() / "content").string(), "--parent-pid", std::to_string(getpid())};
    o.output = dir.path / "server.log";
    std::string problem;
    auto server = engine::platform::child_process::start(o, problem);
    const pid_t pid = server.pid();
    if (write(fds[1], &pid, sizeof pid) != sizeof pid) _exit(1);
    for (;;) pause();
  }
  // With the test's own write end closed, the read below can see end of file instead of blocking
  // if the child exits without writing.
  close(fds[1]);
  pid_t server = 0;
  ASSERT_EQ(read(fds[0], &server, sizeof server), static_cast<ssize_t>(sizeof server));
  close(fds[0]);
  ASSERT_GT(server, 0);
  // The result is kept and asserted only after the parent has been killed and reaped; failing here
  // at once would leave both processes running. The request need not be a valid one, as any body
  // counts as an answer.
  const bool answered = wait_for([&] { return !http_get(port, "/korvan.php?stuff=x").empty(); }, 20);
  kill(parent, SIGKILL);
  waitpid(parent, nullptr, 0);
  ASSERT_TRUE(answered) << read_all(dir.path / "server.log");
  int status = 0;
  // ended() stores the status on the call that reaps the server, and the check after it needs that
  // value to tell a normal exit from death by a signal.
  const bool gone = wait_for([&] { return ended(server, &status); }, 5);
  if (!gone) kill(server, SIGKILL), waitpid(server, nullptr, 0);
  ASSERT_TRUE(gone) << "the server outlived its parent";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "it stops cleanly, as on SIGTERM";
}

TEST(server_parent_watch, a_watched_process_that_is_not_the_parent_is_followed_too) {
  separ_test::temp_dir dir("srvwatch");
  // The watched process is a sibling, so only the periodic look can tell it has gone.
  engine::platform::child_options sleeper;
  sleeper.program = "/bin/sleep";
  sleeper.args = {"60"};
  std::string problem;
  auto watched = engine::platform::child_process::start(sleeper, problem);
  ASSERT_GT(watched.pid(), 0) << problem;
  const int port = free_port();
  // The server is started by the test but told to watch the sleeper. The test stays alive
  // throughout, so the death of the real parent cannot be what ends the server.
  auto server = start_server({"--listen", "127.0.0.1:" + std::to_string(port), "--db", (dir.path / "s.db").string(),
                              "--content", (source_dir() / "content").string(), "--parent-pid",
                              std::to_string(watched.pid())},
                             dir.path / "server.log");
  ASSERT_TRUE(wait_for([&] { return !http_get(port, "/korvan.php?stuff=x").empty(); }, 20))
      << read_all(dir.path / "server.log");
  // stop() also reaps the sleeper, so its pid no longer exists for the server to find.
  watched.stop();
  ASSERT_TRUE(wait_for([&] { return !server.running(); }, 5)) << "the server outlived the process it watched";
  EXPECT_TRUE(WIFEXITED(*server.exit_status()) && WEXITSTATUS(*server.exit_status()) == 0);
  // The log line ties the exit to the watched process and rules out a server that ended for some
  // other reason.
  EXPECT_NE(read_all(dir.path / "server.log").find("is gone"), std::string::npos);

  // Told of a process that has already ended, it does not start at all.
  auto late = start_server({"--listen", "127.0.0.1:" + std::to_string(port), "--db", (dir.path / "s.db").string(),
                            "--parent-pid", std::to_string(watched.pid())},
                           dir.path / "late.log");
  // The port is free again because the first server has ended, so an answer after this could only
  // come from the late one.
  ASSERT_TRUE(wait_for([&] { return !late.running(); }, 5));
  EXPECT_TRUE(http_get(port, "/korvan.php?stuff=x").empty());

  // A bad process id is refused.
  auto bad = start_server({"--parent-pid", "1x"}, dir.path / "bad.log");
  ASSERT_TRUE(wait_for([&] { return !bad.running(); }, 5));
  // Exit code 2 sets a refused argument apart from the 0 of a clean stop. "1x" begins with a valid
  // number, so the whole text has to be checked, not just its leading digits.
  EXPECT_EQ(WEXITSTATUS(*bad.exit_status()), 2);
}

// The whole way: the game played in a window finds nothing on its loopback address, starts the
// server found beside it in the build tree, and leaves nothing behind however it ends.
TEST(local_server_game, the_game_starts_its_server_and_it_is_gone_when_the_game_ends) {
  auto x = separ_test::xvfb_server::start("1280x720x24");
  if (!x) GTEST_SKIP() << "Xvfb is not installed or would not start";
  adopt_orphans adopt;
  // The two signals test different mechanisms. On SIGTERM the game can still stop its server
  // itself; on SIGKILL it can do nothing, and the server has to notice the loss. Each round has
  // its own folder and port, so nothing carries over.
  for (int sig : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    separ_test::temp_dir dir("srvgame");
    const int port = free_port();
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
    engine::platform::child_options o;
    o.program = SEPAR_BINARY;
    o.args = {"--seed", "3", "--profile", (dir.path / "p.db").string(), "--events", (dir.path / "e.jsonl").string()};
    // XDG_DATA_HOME moves the server's files into the temporary folder, where they are looked for
    // below. Leak detection is off because a leak report would turn the game's exit code non-zero
    // and fail the SIGTERM check.
    o.env = {{"DISPLAY", x->display()},
             {"SDL_AUDIODRIVER", "dummy"},
             {"XDG_DATA_HOME", (dir.path / "data").string()},
             {"SEPAR_SERVER_BASE_ADDRESS", base},
             {"SEPAR_SERVER_SITE_ADDRESS", base},
             {"SEPAR_LOCAL_SERVER", ""},
             {"ASAN_OPTIONS", "detect_leaks=0"}};
    o.output = dir.path / "game.log";
    std::string problem;
    auto game_run = engine::platform::child_process::start(o, problem);
    ASSERT_GT(game_run.pid(), 0) << problem;

    pid_t server = 0;
    // The events file is read again from the start on every poll, while the game may be halfway
    // through a line. With exceptions turned off, a partial line parses to a discarded value,
    // is_object() rejects it, and the next poll sees it whole.
    const bool ready = wait_for([&] {
      std::istringstream lines(read_all(dir.path / "e.jsonl"));
      for (std::string line; std::getline(lines, line);) {
        const auto e = nlohmann::json::parse(line, nullptr, false);
        if (e.is_object() && e.value("ev", "") == "local_server" && e.value("state", "") == "ready")
          server = e.value("pid", 0);
      }
      return server > 0;
    }, 60);
    ASSERT_TRUE(ready) << read_all(dir.path / "game.log") << read_all(dir.path / "e.jsonl");
    // No key is set for this run, and the server the game started opens with the development key.
    EXPECT_EQ(http_get(port, "/korvan.php?stuff=get_data_game_lvl_version&username=&sckey=separ-development-client-key"),
              "1");
    EXPECT_TRUE(fs::exists(dir.path / "data" / "separ" / "server" / "separ.db"));
    EXPECT_TRUE(fs::exists(dir.path / "data" / "separ" / "server" / "server.log"));

    kill(game_run.pid(), sig);
    ASSERT_TRUE(wait_for([&] { return !game_run.running(); }, 30));
    if (sig == SIGTERM) {
      EXPECT_TRUE(WIFEXITED(*game_run.exit_status()) && WEXITSTATUS(*game_run.exit_status()) == 0);
      // The game has already exited and must have waited for its server before that, so there is
      // no grace period here, unlike in the SIGKILL branch.
      EXPECT_NE(kill(server, 0), 0) << "the game stopped and reaped its server";
      EXPECT_NE(read_all(dir.path / "e.jsonl").find("\"state\":\"stopped\""), std::string::npos);
    } else {
      // The orphaned server now belongs to the test, so ended() can reap it. Without the adoption,
      // a zombie left with init would still look alive to signal 0.
      const bool gone = wait_for([&] { return ended(server); }, 5);
      if (!gone) kill(server, SIGKILL), waitpid(server, nullptr, 0);
      EXPECT_TRUE(gone) << "the server outlived the killed game";
    }
  }
}
