// separ-server: the game server, and its operator commands under "admin".
#include <curl/curl.h>
#include <signal.h>

#include <cstdio>
#include <iostream>
#include <thread>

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
         "                    [--content DIR]\n"
         "       separ-server admin [the same options] COMMAND\n" +
         admin_commands_help();
}

struct options {
  std::optional<std::string> listen, db, config, content;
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

int serve(opened& o) {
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

  // Signals are taken by a thread of our own instead of a handler, so stopping needs no global.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread waiter([&front, set] {
    int sig = 0;
    sigwait(&set, &sig);
    front.stop();
  });
  const bool ok = front.run();
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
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
  // Once, before any thread: the SMTP transport's library wants it so.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  auto opened_all = open_all(*o, argv[0]);
  if (!opened_all) return 1;
  try {
    return is_admin ? admin(*opened_all, o->rest) : serve(*opened_all);
  } catch (const storage_error& e) {
    std::cerr << "separ-server: " << e.what() << "\n";
    return 1;
  }
}
