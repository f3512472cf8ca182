#pragma once
// A server over a fresh SQLite file, seeded from the repository's content folder; and the same
// server behind its HTTP front on loopback.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "protocol/form.hpp"
#include "protocol/profile.hpp"
#include "server/admin.hpp"
#include "server/http.hpp"
#include "server/rank_index.hpp"
#include "server/service.hpp"
#include "server/storage.hpp"

namespace separ::test {

inline std::filesystem::path source_dir() {
  const char* s = std::getenv("SEPAR_SOURCE_DIR");
  return s ? std::filesystem::path(s) : std::filesystem::path(SEPAR_TEST_SOURCE_DIR);
}

class server_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "separ-server-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    dir_ = pattern;
    cfg_.client_key = "K";
    cfg_.service_key = "S";
    cfg_.content_dir = source_dir() / "content";
    cfg_.package_dir = dir_ / "dl";
    std::filesystem::create_directories(cfg_.package_dir);
    std::string problem;
    db_ = server::open_storage((dir_ / "separ.db").string(), problem);
    ASSERT_TRUE(db_) << problem;
    ASSERT_TRUE(server::seed_from_content(*db_, cfg_.content_dir, problem)) << problem;
    service_ = std::make_unique<server::game_service>(cfg_, *db_, board_);
    service_->rebuild_board();
  }
  void TearDown() override {
    service_.reset();
    db_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  server::reply call(std::string_view query, std::string_view script = "korvan.php") {
    return service_->handle(script, query);
  }
  std::string word(std::string_view query) {
    const auto r = call(query);
    EXPECT_EQ(r.status, 200) << query << " -> " << r.body;
    return r.body;
  }

  // A profile whose stars are the given map and whose highest level is its last key.
  static protocol::profile_values profile(std::map<int32_t, int32_t> stars, int32_t money = 100, int ban = 0) {
    protocol::profile_values p;
    p.stars = std::move(stars);
    p.ints[protocol::member_money] = money;
    p.ints[protocol::member_lastlvl] = p.stars.empty() ? 0 : p.stars.rbegin()->first;
    int total = 0;
    for (const auto& [l, s] : p.stars) total += s;
    p.ints[protocol::member_diamonds] = total;
    p.ban = ban;
    return p;
  }
  static std::string enc(std::string_view s) { return protocol::form_encode(s); }

  std::string create(std::string_view user, std::string_view display, const protocol::profile_values& p,
                     std::string_view device = "dev-1") {
    return word("stuff=crtuser&username=" + enc(user) + "&displayname=" + enc(display) +
                "&sckey=K&phone=Pixel-4096" + protocol::build_profile_string(p) + "&uidsys=" + enc(device) +
                "&sckey=K");
  }
  std::string upload(std::string_view user, const protocol::profile_values& p) {
    return word("stuff=uptpl&username=" + enc(user) + "&phone=Pixel" + protocol::build_profile_string(p) +
                "&sckey=K&uidsys=dev-1");
  }

  std::filesystem::path dir_;
  server::server_config cfg_;
  std::unique_ptr<server::storage> db_;
  server::rank_index board_;
  std::unique_ptr<server::game_service> service_;
};

// The server behind its HTTP front on a free loopback port, served from a thread of its own.
class http_server_fixture : public server_fixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(server_fixture::SetUp());
    front_ = std::make_unique<server::http_front>(cfg_, *service_, front_log());
    port_ = front_->bind("127.0.0.1", 0);
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { front_->run(); });
    front_->wait_until_running();
  }
  // A test's clients go first: stop() waits out the connections they keep alive.
  void TearDown() override {
    if (front_) front_->stop();
    if (thread_.joinable()) thread_.join();
    server_fixture::TearDown();
  }
  // Where the front's request lines go; nowhere unless a test wants them.
  virtual server::http_front::log_fn front_log() { return nullptr; }

  std::string base_address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  std::unique_ptr<server::http_front> front_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace separ::test
