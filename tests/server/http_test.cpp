// End to end over real HTTP on loopback: the reply bytes as a client receives them.
#include <httplib.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "server/files.hpp"
#include "server/http.hpp"
#include "tests/server/server_fixture.hpp"

namespace {

using namespace separ;

// Adds a client and a captured log to the running server of the base fixture. Tests reach the
// server through real requests, then look at replies, at the log or directly into the database.
class OverHttp : public separ::test::http_server_fixture {
 protected:
  void SetUp() override {
    // A fatal failure in the base only returns from the base function. The macro makes this one
    // return too, before it uses a port that was never set.
    ASSERT_NO_FATAL_FAILURE(http_server_fixture::SetUp());
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    // The targets below are encoded already, as the game sends them.
    client_->set_url_encode(false);
  }
  void TearDown() override {
    // The client goes first, so its connection is closed before the base takes the server down.
    client_.reset();
    http_server_fixture::TearDown();
  }
  // The callback can run on a server thread while the test reads the log, hence the lock. The line
  // is copied because a string_view does not own its text.
  server::http_front::log_fn front_log() override {
    return [this](std::string_view line) {
      std::lock_guard lock(log_mu_);
      log_.emplace_back(line);
    };
  }
  // The result is empty when no reply came back at all, so the tests assert it before they look at
  // status or body.
  httplib::Result get(const std::string& target) { return client_->Get(target.c_str()); }

  std::unique_ptr<httplib::Client> client_;
  std::mutex log_mu_;
  std::vector<std::string> log_;
};

// The steps build on each other: the account is unknown, then created, then updated, then ranked.
TEST_F(OverHttp, SignInUploadAndLeaderboardEndToEnd) {
  // Three stars on one stage and two on another give the 5 diamonds expected in the replies below.
  const std::string p = protocol::build_profile_string(profile({{0, 3}, {1, 2}}, 120));
  auto r = get("/korvan.php?stuff=chkuser&username=ali%40x.com&sckey=K");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // An unknown account is not an HTTP error: the status is 200 and the answer is in the body.
  EXPECT_EQ(r->body, "not_found");
  r = get("/korvan.php?stuff=crtuser&username=Ali%40X.com+&displayname=%D8%B9%D9%84%DB%8C&sckey=K"
          "&phone=Pixel-4096" + p + "&uidsys=dev-1&sckey=K");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "user_created");
  // The same profile is uploaded a second time. Stars must not add up: the rank below still shows
  // 5 diamonds, not 10.
  r = get("/korvan.php?stuff=uptpl&username=ali%40x.com&phone=Pixel" + p + "&sckey=K&uidsys=dev-1");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "updated");
  r = get("/korvan.php?stuff=rotbeman&username=ali%40x.com&sckey=K");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, R"({"rank":1,"displayname":"علی","diamonds":5,"money":120,"status":"found"})");
  r = get("/korvan.php?stuff=scoreboard&username=ali%40x.com&sckey=K");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, R"([{"displayname":"علی","money":120,"diamonds":5}])");
}

TEST_F(OverHttp, StatusesForKeysEscapesAndPaths) {
  // A wrong key gives 403, while a broken escape (%zz is not hexadecimal) and an unknown value of
  // stuff give 400.
  const std::pair<const char*, int> rows[] = {
      {"/korvan.php?stuff=chkuser&username=a&sckey=wrong", 403},
      {"/korvan.php?stuff=chkuser&username=%zz&sckey=K", 400},
      {"/korvan.php?stuff=warp&username=a&sckey=K", 400},
      {"/testnet.html", 200},
      {"/", 200},
      {"/nothing.php", 404},
  };
  for (const auto& [target, status] : rows) {
    const auto r = get(target);
    ASSERT_TRUE(r) << target;
    EXPECT_EQ(r->status, status) << target;
  }
  // The log names the path and status, never the query with its key.
  std::lock_guard lock(log_mu_);
  // Without this check an empty log would pass the loop below with nothing tested.
  ASSERT_FALSE(log_.empty());
  for (const auto& line : log_) EXPECT_EQ(line.find("sckey"), std::string::npos) << line;
}

TEST_F(OverHttp, ErrorReportsArePostedAndKept) {
  // Set while the server is already running, so the handler has to see changes to cfg_ and not a
  // copy taken at the start.
  cfg_.log_api_key = "L";
  const httplib::Params form = {{"logString", "NullReference"}, {"stackTrace", "at menu"}, {"type", "Exception"},
                                {"apiKey", "L"}, {"deviceModel", "Pixel"}, {"deviceOSVersion", "Android 14"},
                                {"appVersion", "1.2"}, {"currentTime", "2026-01-02 03:04:05"}};
  auto r = client_->Post("/korvan_log.php", form);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  auto wrong = form;
  // Params is a multimap without operator[]. Changing the found entry replaces the key; inserting
  // another would send both.
  wrong.find("apiKey")->second = "x";
  r = client_->Post("/korvan_log.php", wrong);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
  // The limit of 10 is above the expected count, so a wrongly kept second report would show up
  // here.
  const auto kept = db_->error_reports(10);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].log_string, "NullReference");
  EXPECT_EQ(kept[0].os_version, "Android 14");
  EXPECT_EQ(kept[0].device_time, "2026-01-02 03:04:05");
}

TEST_F(OverHttp, PackageDownloadResumesFromAByteRange) {
  // The temporary stream closes at the end of the statement, so all ten bytes are on disk before
  // the first request.
  std::ofstream(cfg_.package_dir / "main.3.pkg.obb", std::ios::binary) << "0123456789";
  auto r = get("/chk_file.php?filename=main.3.pkg.obb");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "10");
  // An open range runs to the end of the file: offset 4 of 10 bytes leaves the six bytes 456789.
  r = client_->Get("/dl/main.3.pkg.obb", {{"Range", "bytes=4-"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 206);
  EXPECT_EQ(r->body, "456789");
  // %2F decodes to a slash, so the name becomes ../separ.db and must not be served.
  r = get("/dl/..%2Fsepar.db");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
}

TEST_F(OverHttp, PackageRangesValidatorsAndNames) {
  std::string data(300000, '\0');
  // i * 7 alone would repeat every 256 bytes. Adding i / 251 shifts the pattern, so byte 256 is 1
  // where byte 0 is 0, and a reply from a wrong offset does not match.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  std::ofstream(cfg_.package_dir / "main.4.org.separ.game.obb", std::ios::binary) << data;
  std::ofstream(dir_ / "secret.obb") << "secret";
  const std::string f = "/dl/main.4.org.separ.game.obb";

  auto r = client_->Get(f.c_str());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Length"), "300000");
  EXPECT_FALSE(r->has_header("Transfer-Encoding"));
  EXPECT_EQ(r->body, data);
  const auto etag = r->get_header_value("ETag");
  // A strong tag starts with a quote, a weak one with W/. If-Range accepts only strong tags, and
  // this one is sent back in it below.
  ASSERT_EQ(etag.front(), '"');

  // The end in Content-Range is inclusive, so 123457 to 299999 is 300000 - 123457 = 176543 bytes.
  r = client_->Get(f.c_str(), {{"Range", "bytes=123457-"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 206);
  EXPECT_EQ(r->get_header_value("Content-Range"), "bytes 123457-299999/300000");
  EXPECT_EQ(r->get_header_value("Content-Length"), std::to_string(300000 - 123457));
  EXPECT_EQ(r->body, data.substr(123457));

  // The last byte is number 299999, so this start is just past the end. The 416 reply still tells
  // the client the real size.
  r = client_->Get(f.c_str(), {{"Range", "bytes=300000-"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 416);
  EXPECT_EQ(r->get_header_value("Content-Range"), "bytes */300000");

  r = client_->Get(f.c_str(), {{"Range", "bytes=1000-"}, {"If-Range", etag}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 206);
  EXPECT_EQ(r->body, data.substr(1000));
  // The tag does not match, so the range is dropped and the whole file sent. Otherwise a client
  // would join the pieces of two different files.
  r = client_->Get(f.c_str(), {{"Range", "bytes=1000-"}, {"If-Range", "\"an-older-file\""}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, data);

  for (const char* q : {"filename=..%2Fsecret.obb", "filename=../secret.obb", "filename=%2Fetc%2Fpasswd",
                        "filename=main.4.org.separ.game.obb%00", "filename=main.5.org.separ.game.obb",
                        "filename=secret.obb", "filename=", "x=1"}) {
    r = get(std::string("/chk_file.php?") + q);
    ASSERT_TRUE(r) << q;
    EXPECT_TRUE(r->body == "select file" || r->status == 400) << q << " -> " << r->status << " " << r->body;
    // 6 is the size of secret.obb; even the size of a file outside the package directory must not
    // be told.
    EXPECT_NE(r->body, "6") << q;
  }
  r = get("/chk_file.php?filename=main.4.org.separ.game.obb");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "300000");
  for (const char* t : {"/dl/..%2Fsecret.obb", "/dl/../secret.obb", "/dl/%2E%2E/secret.obb", "/dl/secret.obb"}) {
    r = get(t);
    ASSERT_TRUE(r) << t;
    EXPECT_NE(r->status, 200) << t;
    EXPECT_NE(r->body, "secret") << t;
  }
}

TEST_F(OverHttp, MultipartErrorReportOverHttp) {
  cfg_.log_api_key = "L";
  // The empty file name and content type make these plain form fields rather than uploaded files.
  httplib::MultipartFormDataItems items = {{"logString", "IndexOutOfRange", "", ""},
                                           {"stackTrace", "at hud", "", ""},
                                           {"type", "Exception", "", ""},
                                           {"apiKey", "L", "", ""}};
  auto r = client_->Post("/korvan_log.php", items);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // The same report sent again is not stored twice: one row remains and its count goes to 2.
  r = client_->Post("/korvan_log.php", items);
  ASSERT_TRUE(r);
  const auto kept = db_->error_reports(10);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].log_string, "IndexOutOfRange");
  EXPECT_EQ(kept[0].count, 2);
  // A body over the size limit is refused with 413.
  r = client_->Post("/korvan_log.php", std::string(100000, 'x'), "application/x-www-form-urlencoded");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
}

// The downloader's way: curl -C - after every dropped connection, until the file is whole.
TEST_F(OverHttp, CurlResumesAPackageAcrossDroppedConnections) {
  if (std::system("curl --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "curl is not installed";
  std::string data(3 * 1024 * 1024 + 17, '\0');
  uint32_t x = 1;
  // The unsigned product wraps around, and the fixed start value gives the same bytes on every
  // run.
  for (auto& c : data) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
  std::ofstream(cfg_.package_dir / "main.9.org.separ.game.obb", std::ios::binary) << data;
  // The limit applies to each reply: three replies of 1048576 bytes carry 3145728 of the 3145745
  // bytes, and the fourth run fetches the last 17.
  cfg_.package_test.drop_after_bytes = 1024 * 1024;
  const auto out = dir_ / "got.obb";
  const std::string cmd = "curl -s -C - -o " + out.string() + " http://127.0.0.1:" + std::to_string(port_) +
                          "/dl/main.9.org.separ.game.obb";
  int runs = 0, rc = -1;
  // The cap ends the loop when resuming makes no progress, instead of letting the test hang.
  while (rc != 0 && runs < 10) {
    rc = std::system(cmd.c_str());
    ++runs;
  }
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(runs, 4);  // three cut replies, then the last part
  const auto got = separ::server::read_whole_file(out);
  ASSERT_TRUE(got);
  // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of binary data.
  EXPECT_TRUE(*got == data);
  // A finished file asks past the end: 416, which curl takes as done.
  EXPECT_EQ(std::system(cmd.c_str()), 0);

  // Throttled: 256 KiB at 1 MiB/s takes a quarter of a second.
  cfg_.package_test = {};
  cfg_.package_test.throttle_bytes_per_second = 1024 * 1024;
  const auto t0 = std::chrono::steady_clock::now();
  auto slow = client_->Get("/dl/main.9.org.separ.game.obb", {{"Range", "bytes=0-262143"}});
  const auto took = std::chrono::steady_clock::now() - t0;
  ASSERT_TRUE(slow);
  EXPECT_EQ(slow->body, data.substr(0, 262144));
  // Only a lower bound, and below the nominal 250 ms, so neither a slow machine nor coarse timing
  // fails the test.
  EXPECT_GE(took, std::chrono::milliseconds(200));

  // A server that ignores ranges sends the whole file again with 200.
  cfg_.package_test = {};
  cfg_.package_test.ignore_ranges = true;
  auto r = client_->Get("/dl/main.9.org.separ.game.obb", {{"Range", "bytes=5-"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body.size(), data.size());
}

}  // namespace

namespace {

// With a certificate and key configured the same front serves HTTPS.
class OverHttps : public separ::test::server_fixture {};

// Starts its own front, because the certificate has to be in the configuration before the front is
// constructed.
TEST_F(OverHttps, ServesTheScriptsWithTheConfiguredCertificate) {
  const auto key = (dir_ / "key.pem").string(), cert = (dir_ / "cert.pem").string();
  // Makes a self-signed certificate valid for one day, with a key that has no passphrase.
  const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -keyout " + key +
                          " -out " + cert + " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "the openssl tool is not installed";
  cfg_.tls_cert = cert;
  cfg_.tls_key = key;
  separ::server::http_front front(cfg_, *service_, nullptr);
  ASSERT_TRUE(front.valid());
  const int port = front.bind("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  std::thread t([&] { front.run(); });
  front.wait_until_running();
  httplib::SSLClient client("127.0.0.1", port);
  // No authority signed the certificate, so verification would reject the connection.
  client.enable_server_certificate_verification(false);
  const auto r = client.Get("/korvan.php?stuff=chkuser&username=nobody&sckey=K");
  // Stop and join come before the assertions: a failed ASSERT returns at once, and destroying a
  // thread that is still joinable ends the whole process.
  front.stop();
  t.join();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "not_found");

  // The certificate is still good but the key file does not exist. The front must report itself
  // invalid rather than fall back to plain HTTP.
  cfg_.tls_key = (dir_ / "missing.pem").string();
  EXPECT_FALSE(separ::server::http_front(cfg_, *service_, nullptr).valid());
}

}  // namespace
