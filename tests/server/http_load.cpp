// By hand: requests per second and latency of the game script over loopback, with the server
// in this process on a fresh SQLite file. Not run by CTest.
//   build-server/tests/server/server_http_load [connections] [seconds] [accounts] [soak]
// With "soak", one mixed run of uploads and rank requests instead, after which every account's
// stored profile must equal its last upload (stars merged as maxima): exit 1 on any failed
// request or lost update.
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "protocol/profile.hpp"
#include "server/admin.hpp"
#include "server/http.hpp"

namespace {

using namespace separ;
using clock_type = std::chrono::steady_clock;

// One per connection. Only its own worker writes to it while requests run, and main reads it after
// the join, so it needs no lock.
struct result {
  std::vector<double> micros;
  size_t failures = 0;
};

// Each connection owns the accounts whose number leaves its remainder, so the last upload of
// every account is known without locks.
struct soak_expect {
  int32_t money = -1;  // -1: never uploaded by the soak
  // Starts from the seeded value, not zero, because an upload with fewer stars must leave the
  // stored number as it was.
  int32_t stars = 0;
};

// Returns the exit code of the process: 0 only if no request failed and every uploaded account
// reads back from storage as expected.
int soak_run(int port, int connections, int seconds, int accounts, server::storage& db) {
  std::vector<soak_expect> expect(static_cast<size_t>(accounts));
  // Read before the workers start. An account seeded with 2 stars that then uploads 1 must still
  // hold 2 at the end.
  for (int i = 0; i < accounts; ++i)
    if (auto a = db.find_account("p" + std::to_string(i) + "@x.com")) expect[size_t(i)].stars = a->profile.stars[0];
  std::atomic<bool> stop{false};
  std::atomic<size_t> requests{0}, failures{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < connections; ++w) {
    workers.emplace_back([&, w] {
      httplib::Client client("127.0.0.1", port);
      client.set_url_encode(false);
      client.set_keep_alive(true);
      std::mt19937 r(static_cast<unsigned>(w) + 101);
      while (!stop) {
        // Draws k and turns it into k * connections + w, so no two workers share an account. With
        // 10 accounts and 4 connections k is 0 or 1: worker 3 draws 3 or 7, and accounts 8 and 9
        // stay untouched.
        int who = std::uniform_int_distribution<int>(0, accounts / connections - 1)(r) * connections + w;
        if (who >= accounts) continue;
        std::string target = "/korvan.php?username=p" + std::to_string(who) + "%40x.com&sckey=K";
        // One request in three is an upload, the rest ask for the rank.
        const bool upload = std::uniform_int_distribution<int>(0, 2)(r) == 0;
        protocol::profile_values p;
        if (upload) {
          p.ints[protocol::member_money] = std::uniform_int_distribution<int32_t>(0, 50000)(r);
          p.stars[0] = std::uniform_int_distribution<int32_t>(0, 3)(r);
          target += "&stuff=uptpl&phone=x" + protocol::build_profile_string(p) + "&uidsys=d";
        } else {
          target += "&stuff=rotbeman";
        }
        const auto res = client.Get(target.c_str());
        ++requests;
        // A failed upload leaves the expectation as it was; the failure alone already makes the
        // run return 1.
        if (!res || res->status != 200) {
          ++failures;
          continue;
        }
        if (upload) {
          // Safe to write without a lock: the vector never grows after the start and no other
          // worker draws this account. Money is replaced by each upload, while stars only rise.
          auto& e = expect[size_t(who)];
          e.money = p.ints[protocol::member_money];
          e.stars = std::max(e.stars, p.stars[0]);
        }
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  // Each worker finishes its current request before it sees the flag. Only after the joins are the
  // expectations final and readable from this thread.
  for (auto& t : workers) t.join();
  size_t lost = 0, uploaded = 0;
  for (int i = 0; i < accounts; ++i) {
    const auto& e = expect[size_t(i)];
    if (e.money < 0) continue;
    ++uploaded;
    auto a = db.find_account("p" + std::to_string(i) + "@x.com");
    // An account that has vanished counts as a lost update too.
    if (!a || a->profile.ints[protocol::member_money] != e.money || a->profile.stars[0] != e.stars) ++lost;
  }
  std::printf("soak: %d connections, %d s, %d accounts: %zu requests (%.0f/s), %zu failed, %zu accounts "
              "uploaded, %zu lost updates\n",
              connections, seconds, accounts, requests.load(), double(requests.load()) / seconds, failures.load(),
              uploaded, lost);
  return failures == 0 && lost == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int connections = argc > 1 ? std::atoi(argv[1]) : 8;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 5;
  const int accounts = argc > 3 ? std::atoi(argv[3]) : 10000;

  std::string dir = (std::filesystem::temp_directory_path() / "separ-load-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so the path has to be a writable string that
  // ends in them.
  if (!mkdtemp(dir.data())) return 1;
  server::server_config cfg;
  cfg.client_key = "K";
  // A kept-alive connection can hold a server thread between its requests, so there are more
  // threads than connections.
  cfg.threads = static_cast<size_t>(connections) + 4;
  cfg.content_dir = std::filesystem::path(SEPAR_TEST_SOURCE_DIR) / "content";
  std::string problem;
  auto db = server::open_storage(dir + "/separ.db", problem);
  if (!db || !server::seed_from_content(*db, cfg.content_dir, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  server::rank_index board;
  server::game_service service(cfg, *db, board);
  // The fixed seed gives the same accounts on every run, which keeps runs comparable.
  std::mt19937 rng(1);
  for (int i = 0; i < accounts; ++i) {
    server::account a;
    a.username = "p" + std::to_string(i) + "@x.com";
    a.displayname = "p" + std::to_string(i);
    a.profile.ints[protocol::member_money] = std::uniform_int_distribution<int32_t>(0, 50000)(rng);
    a.profile.stars[0] = std::uniform_int_distribution<int32_t>(0, 3)(rng);
    // Only stars[0] is set, so it is also the sum of the account's stars.
    a.profile.ints[protocol::member_diamonds] = a.profile.stars[0];
    db->create_account(a);
  }
  // The accounts went straight into storage and not through the service, so the board has to be
  // built from there before ranks are asked for.
  service.rebuild_board();
  server::http_front front(cfg, service, nullptr);
  // Port 0 lets the system choose a free port, and bind returns the one it got.
  const int port = front.bind("127.0.0.1", 0);
  std::thread srv([&] { front.run(); });
  front.wait_until_running();

  // Read from the fourth position only, so the three numbers before it must be given as well.
  const bool soak = argc > 4 && std::string_view(argv[4]) == "soak";
  if (soak) {
    const int rc = soak_run(port, connections, seconds, accounts, *db);
    front.stop();
    srv.join();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return rc;
  }
  const char* kinds[] = {"rotbeman", "chkuser", "uptpl"};
  // Each kind of request is measured alone, with fresh workers and results, against the same
  // server and database.
  for (const char* kind : kinds) {
    std::atomic<bool> stop{false};
    std::vector<result> results(static_cast<size_t>(connections));
    std::vector<std::thread> workers;
    for (int w = 0; w < connections; ++w) {
      workers.emplace_back([&, w] {
        httplib::Client client("127.0.0.1", port);
        client.set_url_encode(false);
        client.set_keep_alive(true);
        std::mt19937 r(static_cast<unsigned>(w) + 7);
        auto& out = results[static_cast<size_t>(w)];
        while (!stop) {
          // Any connection may draw any account here, since stored profiles are not compared
          // afterwards.
          const int who = std::uniform_int_distribution<int>(0, accounts - 1)(r);
          std::string target = std::string("/korvan.php?stuff=") + kind + "&username=p" + std::to_string(who) + "%40x.com";
          if (std::string_view(kind) == "uptpl") {
            protocol::profile_values p;
            p.ints[protocol::member_money] = std::uniform_int_distribution<int32_t>(0, 50000)(r);
            p.stars[0] = std::uniform_int_distribution<int32_t>(0, 3)(r);
            target += "&phone=x" + protocol::build_profile_string(p) + "&uidsys=d";
          }
          target += "&sckey=K";
          // The clock covers only the call itself, not the building of the target.
          const auto t0 = clock_type::now();
          const auto res = client.Get(target.c_str());
          const auto t1 = clock_type::now();
          if (!res || res->status != 200) ++out.failures;
          // Failed requests are timed too, so they count in the rate and the percentiles.
          out.micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (auto& t : workers) t.join();
    std::vector<double> all;
    size_t failures = 0;
    for (auto& r : results) {
      all.insert(all.end(), r.micros.begin(), r.micros.end());
      failures += r.failures;
    }
    std::sort(all.begin(), all.end());
    // Needs the sorted list. With 1000 samples, q = 0.99 gives 0.99 * 999 = 989.01, cut down to
    // index 989; an empty list gives 0.
    auto pct = [&](double q) { return all.empty() ? 0.0 : all[static_cast<size_t>(q * (all.size() - 1))]; };
    std::printf("%-9s %d connections, %d accounts: %.0f req/s, p50 %.0f us, p99 %.0f us, %zu failures\n", kind,
                connections, accounts, static_cast<double>(all.size()) / seconds, pct(0.5), pct(0.99), failures);
  }
  front.stop();
  srv.join();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
