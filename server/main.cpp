// separ-server: the game server, and its operator commands under "admin".
#include <curl/curl.h>
#include <signal.h>

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

#include "server/admin.hpp"
#include "server/config.hpp"
#include "server/files.hpp"
#include "server/http.hpp"
#include "server/news.hpp"
#include "server/package.hpp"
#include "server/rank_index.hpp"
#include "server/service.hpp"
#include "server/storage.hpp"

namespace {

using namespace separ::server;

constexpr const char* usage =
    "usage: separ-server [--listen HOST:PORT] [--db PATH|postgresql://...] [--config FILE]\n"
    "                    [--content DIR]\n"
    "       separ-server admin [the same options] COMMAND\n"
    "commands:\n"
    "  user show NAME                 the account's profile record, ban state and support records\n"
    "  user ban NAME | user unban NAME\n"
    "  user rename NAME DISPLAYNAME\n"
    "  user set NAME MEMBER VALUE     MEMBER: money, sejil, …, displayname, alltoken or lvlN\n"
    "  publish missiles|enemies|levels|missions|rewards FILE   after the content or mission check\n"
    "  board [N]                      the first N rows of the leaderboard (default 10)\n"
    "  support add NAME KEY int|float|string VALUE [--force]   delivered to the account once\n"
    "  support global KEY int|float|string VALUE [--force]     served to every device every time\n"
    "  support unset KEY              remove a global record\n"
    "  support list NAME              the account's records, delivered or not\n"
    "  news add TEXT [LINK]           a general news record\n"
    "  news personal NAME TEXT [LINK] a record for one account\n"
    "  news remove N | news list\n"
    "  announce add TEXT LINK|nolink PACKAGE-ID|no   an announcement (of another application, or of none)\n"
    "  announce remove N | announce list\n"
    "  reports [N]                    the N most recently seen error reports (default 20)\n"
    "  package list                   the data package files and what chk_file.php answers\n"
    "KEY must be in the game's profile key table unless --force is given.\n";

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

int report(admin_result r) {
  switch (r) {
    case admin_result::done: std::puts("done"); return 0;
    case admin_result::unchanged: std::puts("unchanged"); return 0;
    case admin_result::no_account: std::fputs("no such account\n", stderr); return 1;
    case admin_result::bad_value: std::fputs("not a value for that member\n", stderr); return 2;
  }
  return 1;
}

int problems_or_done(const std::vector<std::string>& problems) {
  for (const auto& p : problems) std::cerr << p << "\n";
  if (!problems.empty()) return 1;
  std::puts("done");
  return 0;
}

std::optional<int64_t> number_arg(const std::string& s) {
  const auto v = separ::protocol::parse_int32(s);
  if (!v || *v <= 0) return std::nullopt;
  return *v;
}

int admin_more(opened& o, std::vector<std::string> a) {
  auto& db = *o.db;
  bool force = false;
  std::erase_if(a, [&](const std::string& s) { return s == "--force" ? (force = true) : false; });
  const auto n = a.size();
  const auto& cmd = a[0];
  if (cmd == "support") {
    if (n == 6 && a[1] == "add") {
      const auto mode = support_mode_named(a[4]);
      if (!mode) return report(admin_result::bad_value);
      return problems_or_done(admin_support_add(db, o.cfg.content_dir, a[2], *mode, a[3], a[5], force));
    }
    if (n == 5 && a[1] == "global") {
      const auto mode = support_mode_named(a[3]);
      if (!mode) return report(admin_result::bad_value);
      return problems_or_done(admin_support_global(db, o.cfg.content_dir, *mode, a[2], a[4], force));
    }
    if (n == 3 && a[1] == "unset") return report(db.remove_global_support(a[2]) ? admin_result::done : admin_result::unchanged);
    if (n == 3 && a[1] == "list") {
      const auto acc = db.find_account(a[2]);
      if (!acc) return report(admin_result::no_account);
      for (const auto& r : db.support_records(acc->uid))
        std::printf("%lld\t%d\t%s\t%s\t%s\n", static_cast<long long>(r.id), static_cast<int>(r.mode),
                    escape_for_terminal(r.member).c_str(), escape_for_terminal(r.value).c_str(),
                    r.delivered ? "delivered" : "waiting");
      for (const auto& r : db.global_support())
        std::printf("global\t%d\t%s\t%s\n", static_cast<int>(r.mode), escape_for_terminal(r.member).c_str(),
                    escape_for_terminal(r.value).c_str());
      return 0;
    }
  }
  if (cmd == "news") {
    std::vector<std::string> problems;
    if ((n == 3 || n == 4) && a[1] == "add") {
      const auto id = admin_news_add(db, "", a[2], n == 4 ? a[3] : "", problems);
      if (id) std::printf("news %lld\n", static_cast<long long>(id));
      return problems_or_done(problems);
    }
    if ((n == 4 || n == 5) && a[1] == "personal") {
      const auto id = admin_news_add(db, a[2], a[3], n == 5 ? a[4] : "", problems);
      if (id) std::printf("news %lld\n", static_cast<long long>(id));
      return problems_or_done(problems);
    }
    if (n == 3 && a[1] == "remove") {
      const auto id = number_arg(a[2]);
      if (!id) return report(admin_result::bad_value);
      return report(db.remove_news(*id) ? admin_result::done : admin_result::unchanged);
    }
    if (n == 2 && a[1] == "list") {
      for (const auto& r : db.news())
        std::printf("%lld\t%s\t%lld\t%s\t%s\n", static_cast<long long>(r.id), r.personal ? "personal" : "general",
                    static_cast<long long>(r.target_uid), escape_for_terminal(r.text).c_str(),
                    escape_for_terminal(r.link).c_str());
      return 0;
    }
  }
  if (cmd == "announce") {
    if (n == 5 && a[1] == "add") {
      std::vector<std::string> problems;
      const auto number = admin_announce(db, o.cfg, a[2], a[3], a[4], problems);
      if (number) std::printf("announcement %lld\n", static_cast<long long>(number));
      return problems_or_done(problems);
    }
    if (n == 3 && a[1] == "remove") {
      const auto id = number_arg(a[2]);
      if (!id) return report(admin_result::bad_value);
      return report(db.remove_announcement(*id) ? admin_result::done : admin_result::unchanged);
    }
    if (n == 2 && a[1] == "list") {
      for (const auto& r : db.announcements())
        std::printf("%lld\t%s\t%s\t%s\n", static_cast<long long>(r.number), escape_for_terminal(r.text).c_str(),
                    escape_for_terminal(r.link).c_str(), escape_for_terminal(r.package_id).c_str());
      return 0;
    }
  }
  if (cmd == "reports" && n <= 2) {
    size_t rows = 20;
    if (n == 2) {
      const auto v = number_arg(a[1]);
      if (!v) return report(admin_result::bad_value);
      rows = static_cast<size_t>(*v);
    }
    for (const auto& r : db.error_reports(rows)) {
      std::printf("%lld×  first %lld  last %lld  %s  %s  %s  %s  %s\n", static_cast<long long>(r.count),
                  static_cast<long long>(r.first_at), static_cast<long long>(r.last_at),
                  escape_for_terminal(r.type).c_str(), escape_for_terminal(r.app_version).c_str(),
                  escape_for_terminal(r.device_model).c_str(), escape_for_terminal(r.os_version).c_str(),
                  escape_for_terminal(r.device_time).c_str());
      std::printf("  %s\n  %s\n", escape_for_terminal(r.log_string).c_str(), escape_for_terminal(r.stack_trace).c_str());
    }
    return 0;
  }
  if (cmd == "package" && n == 2 && a[1] == "list") {
    if (o.cfg.package_dir.empty()) {
      std::fputs("no package_dir is configured\n", stderr);
      return 1;
    }
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(o.cfg.package_dir, ec)) {
      const auto name = e.path().filename().string();
      const bool served = is_package_file_name(name) && e.is_regular_file();
      std::printf("%s\t%s\t%s\n", escape_for_terminal(name).c_str(),
                  served ? std::to_string(e.file_size()).c_str() : "-",
                  served ? "served" : "not served (the name is not main.CODE.PACKAGE.obb, or not a file)");
    }
    if (ec) {
      std::cerr << "cannot read " << o.cfg.package_dir << "\n";
      return 1;
    }
    return 0;
  }
  std::fputs(usage, stderr);
  return 2;
}

int admin(opened& o, const std::vector<std::string>& a) {
  const auto& lim = o.cfg.lim;
  auto& db = *o.db;
  const auto n = a.size();
  if (n >= 3 && a[0] == "user") {
    const std::string name = a[2];
    if (a[1] == "show" && n == 3) {
      const auto acc = db.find_account(name);
      if (!acc) return report(admin_result::no_account);
      auto j = nlohmann::ordered_json::parse(profile_record_json(*acc));
      j["username"] = acc->username;
      j["uidsys"] = acc->uidsys;
      j["phone"] = acc->phone;
      j["ban_state"] = acc->ban == ban_state::banned ? "banned" : acc->ban == ban_state::lifted ? "lifted" : "none";
      j["alltoken"] = acc->profile.alltoken;
      auto support = nlohmann::ordered_json::array();
      for (const auto& s : db.support_records(acc->uid)) support.push_back({{"id", s.id}, {s.member, s.value}});
      j["support"] = support;
      std::cout << j.dump(2) << "\n";
      return 0;
    }
    if (a[1] == "ban" && n == 3) return report(admin_ban(db, name));
    if (a[1] == "unban" && n == 3) return report(admin_unban(db, name));
    if (a[1] == "rename" && n == 4) return report(admin_rename(db, name, a[3], lim));
    if (a[1] == "set" && n == 5) return report(admin_set(db, name, a[3], a[4], lim));
  }
  if (n == 3 && a[0] == "publish") {
    const auto body = read_whole_file(a[2]);
    if (!body) {
      std::cerr << "cannot read " << a[2] << "\n";
      return 1;
    }
    const auto problems = admin_publish(db, o.cfg.content_dir, a[1], *body);
    for (const auto& p : problems) std::cerr << p << "\n";
    if (!problems.empty()) return 1;
    std::printf("published %s; level version %lld\n", a[1].c_str(), static_cast<long long>(db.levels_version()));
    return 0;
  }
  if (n >= 1 && (a[0] == "support" || a[0] == "news" || a[0] == "announce" || a[0] == "reports" ||
                 a[0] == "package"))
    return admin_more(o, a);
  if ((n == 1 || n == 2) && a[0] == "board") {
    size_t rows = 10;
    if (n == 2) {
      const auto v = separ::protocol::parse_int32(a[1]);
      if (!v || *v <= 0) return report(admin_result::bad_value);
      rows = static_cast<size_t>(*v);
    }
    rank_index board;
    board.rebuild(db.board_entries());
    size_t rank = 0;
    for (const auto& e : board.top(rows))
      std::printf("%zu\t%d\t%d\t%lld\t%s\n", ++rank, e.diamonds, e.money, static_cast<long long>(e.uid),
                  e.displayname.c_str());
    return 0;
  }
  std::fputs(usage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
  const bool is_admin = argc > 1 && std::string_view(argv[1]) == "admin";
  const auto o = parse_args(argc, argv, is_admin ? 2 : 1);
  if (!o || (!is_admin && !o->rest.empty())) {
    std::fputs(usage, stderr);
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
