/*
 * Checks how the server's configuration is put together from content/settings.json and an optional
 * deployment document, which inputs make loading fail, and how listen addresses are parsed. The
 * Config fixture gives each test its own temporary folder, and load_config is called again after
 * each rewritten file. The last test loads the repository's real settings.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "server/config.hpp"

namespace {

using namespace separ::server;

class Config : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the XXXXXX, so the pattern must be a writable string,
    // and it is read back afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "separ-config-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    dir_ = pattern;
    // write() opens files without creating folders, so content must exist beforehand.
    std::filesystem::create_directories(dir_ / "content");
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of TearDown.
    std::filesystem::remove_all(dir_, ec);
  }
  // The temporary stream is closed at the end of the statement, so the text is on disk before
  // load_config reads it.
  void write(const std::filesystem::path& p, const std::string& text) { std::ofstream(dir_ / p) << text; }
  std::filesystem::path dir_;
};

TEST_F(Config, SharedValuesComeFromSettingsAndTheDocumentOverridesThem) {
  write("content/settings.json",
        R"({"game": {"x": 1}, "server": {"base_address": "https://h.example/game/", "client_key": "shared",
            "service_key": "svc", "package_name": "p", "listen": "0.0.0.0:1"}})");
  std::string problem;
  auto c = load_config(dir_ / "content", std::nullopt, problem);
  ASSERT_TRUE(c) << problem;
  EXPECT_EQ(c->client_key, "shared");
  EXPECT_EQ(c->service_key, "svc");
  EXPECT_EQ(c->script_prefix(), "/game/");
  EXPECT_EQ(c->listen, "127.0.0.1:8480");  // the shared file does not pick the server's address

  write("server.json", R"({"client_key": "deploy", "newest_version": 2.5, "leaderboard_size": 20,
                           "package_dir": "pkg", "limits": {"displayname_chars": 12}})");
  c = load_config(dir_ / "content", dir_ / "server.json", problem);
  ASSERT_TRUE(c) << problem;
  EXPECT_EQ(c->client_key, "deploy");
  // A version written as a JSON number comes back as text, and the relative package_dir comes back
  // below the folder that holds server.json.
  EXPECT_EQ(c->newest_version, "2.5");
  EXPECT_EQ(c->leaderboard_size, 20u);
  EXPECT_EQ(c->package_dir, dir_ / "pkg");
  EXPECT_EQ(c->lim.displayname_chars, 12u);

  write("test.json", R"({"client_key": "k", "package_test": {"drop_after_bytes": 1024, "ignore_ranges": true},
                         "mail": {"outbox": "out", "address_per_hour": 2, "subject": "s"}})");
  c = load_config(dir_ / "content", dir_ / "test.json", problem);
  ASSERT_TRUE(c) << problem;
  EXPECT_EQ(c->package_test.drop_after_bytes, 1024u);
  EXPECT_TRUE(c->package_test.ignore_ranges);
  // Members the document leaves out keep their defaults, here no throttle and, further down, a gap
  // of 25 seconds.
  EXPECT_EQ(c->package_test.throttle_bytes_per_second, 0u);
  EXPECT_EQ(c->mail.outbox, dir_ / "out");
  EXPECT_EQ(c->mail.limits.address_per_hour, 2u);
  EXPECT_EQ(c->mail.limits.address_gap_seconds, 25u);
  // Types are strict: 1 does not pass for true, and a negative count is refused as well.
  write("bad.json", R"({"package_test": {"ignore_ranges": 1}})");
  EXPECT_FALSE(load_config(dir_ / "content", dir_ / "bad.json", problem));
  write("bad.json", R"({"mail": {"ip_per_hour": -1}})");
  EXPECT_FALSE(load_config(dir_ / "content", dir_ / "bad.json", problem));

  write("bad.json", R"({"leaderboard_size": "many"})");
  EXPECT_FALSE(load_config(dir_ / "content", dir_ / "bad.json", problem));
  // The problem text must name the member at fault, so that an operator can find it.
  EXPECT_NE(problem.find("leaderboard_size"), std::string::npos);
  write("content/settings.json", R"({"server": {}})");
  EXPECT_FALSE(load_config(dir_ / "content", std::nullopt, problem));  // no key: refuse to start
}

TEST(Listen, AddressesAndLoopback) {
  // The brackets keep the colons of an IPv6 host apart from the port and are dropped from the
  // result. Port 0 is accepted, 99999 is beyond a 16-bit port, and a bare "8480" is refused for
  // want of a host.
  EXPECT_EQ(parse_listen("127.0.0.1:8480")->port, 8480);
  EXPECT_EQ(parse_listen("[::1]:0")->host, "::1");
  EXPECT_FALSE(parse_listen("8480"));
  EXPECT_FALSE(parse_listen("h:99999"));
  EXPECT_TRUE(is_loopback_host("127.0.0.1"));
  EXPECT_TRUE(is_loopback_host("::1"));
  EXPECT_TRUE(is_loopback_host("localhost"));
  EXPECT_FALSE(is_loopback_host("0.0.0.0"));
  EXPECT_FALSE(is_loopback_host("192.168.1.2"));
}

TEST(Settings, TheRepositorysSettingsLoad) {
  const char* src = std::getenv("SEPAR_SOURCE_DIR");
  // Without the variable this test is skipped and not failed.
  if (!src) GTEST_SKIP() << "SEPAR_SOURCE_DIR is not set";
  std::string problem;
  const auto c = load_config(std::filesystem::path(src) / "content", std::nullopt, problem);
  ASSERT_TRUE(c) << problem;
  EXPECT_FALSE(c->client_key.empty());
  EXPECT_FALSE(c->service_key.empty());
  EXPECT_EQ(c->script_prefix(), "/");
}

}  // namespace
