/*
 * Drives the web system through whole requests against local servers: a test sends with get or
 * post, then runs world frames until the reply is ready, since replies are reported from within
 * frames. The fixture shares one world with short time outs, records its events and collects its
 * warnings. Tests that need other limits, or that destroy the world, build a second one. The cases
 * cover how replies are classified, which addresses are refused, how keys are masked in events,
 * and what becomes of a request when its task, owner or world goes away.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/net/web_system.hpp"
#include "tests/engine/net/test_server.hpp"

namespace {

using namespace std::chrono_literals;
using engine::web_outcome;
using engine::test::http_server;
using engine::test::raw_port;
using engine::test::wait_reply;

// Keeps the silent-server test quick. The time bounds checked there, 250 ms for a refusal and 280
// ms for a time out, are chosen around these 300 ms and must move with them.
engine::web_options short_timeouts() {
  engine::web_options o;
  o.connect_timeout = 300ms;
  o.total_timeout = 300ms;
  return o;
}

class web_test : public ::testing::Test {
protected:
  // Runs before each test body, so capture and the subscription are in place before the first
  // request is sent.
  void SetUp() override {
    w.events().capture(true);
    w.log().set_echo(engine::log_type::exception);
    w.log().subscribe([this](const engine::log_message& m) {
      if (m.type == engine::log_type::warning) warnings.push_back(m.text);
    });
  }
  // Returns copies of the captured events whose "ev" field equals the given name, in the order
  // they were captured.
  std::vector<nlohmann::ordered_json> events(std::string_view ev) {
    std::vector<nlohmann::ordered_json> out;
    for (const auto& e : w.events().captured())
      if (e["ev"] == ev) out.push_back(e);
    return out;
  }

  engine::world w;
  // The initializer uses w, so w must stay declared above it. The world owns the system; this is
  // only a reference to it.
  engine::web_system& web = w.add_system<engine::web_system>(w, short_timeouts());
  std::vector<std::string> warnings;
};

TEST_F(web_test, replies_are_classified_by_status_and_text) {
  http_server s;
  s.routes().Get("/ok", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("سلام found", "text/plain; charset=utf-8");
  });
  s.routes().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("no such page", "text/plain");
  });
  s.routes().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/ok");
  });
  s.routes().Get("/binary", [](const httplib::Request&, httplib::Response& res) {
    // The explicit length of 6 keeps the final zero byte, which a plain C string would lose. The
    // \xff makes the body invalid UTF-8, so it fails as text and passes as bytes.
    res.set_content(std::string("\x89PNG\xff\x00", 6), "application/octet-stream");
  });
  s.routes().Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(20000, 'a'), "text/plain");
  });
  s.start();

  struct row {
    std::string path;
    engine::web_body body;
    web_outcome outcome;
    int status;
    std::string text;
  };
  const std::vector<row> rows = {
      {"/ok", engine::web_body::text, web_outcome::success, 200, "سلام found"},
      {"/missing", engine::web_body::text, web_outcome::protocol_error, 404, ""},
      // Redirects are not followed: where a reply comes from is never left to the reply.
      {"/moved", engine::web_body::text, web_outcome::protocol_error, 302, ""},
      {"/binary", engine::web_body::text, web_outcome::data_error, 200, ""},
      {"/binary", engine::web_body::bytes, web_outcome::success, 200, std::string("\x89PNG\xff\x00", 6)},
  };
  // Each request is finished before the next is sent, so a failure belongs to the path printed
  // with it.
  for (const auto& r : rows) {
    auto req = web.get(s.url(r.path), "probe", r.body);
    ASSERT_TRUE(wait_reply(w, req)) << r.path;
    EXPECT_EQ(req->outcome(), r.outcome) << r.path;
    EXPECT_EQ(req->status(), r.status) << r.path;
    EXPECT_EQ(req->text(), r.text) << r.path;
    // The error text must be empty exactly when the outcome is success.
    EXPECT_EQ(req->error().empty(), r.outcome == web_outcome::success) << r.path;
  }
  // text() is empty for a failed reply, as the 404 row shows, but body() still gives what the
  // server sent along with the error.
  auto missing = web.get(s.url("/missing"), "probe");
  ASSERT_TRUE(wait_reply(w, missing));
  EXPECT_EQ(missing->body(), "no such page");

  // The size limit is an option passed when the system is added, hence a separate world. The 20000
  // byte reply is well past the limit of 1000.
  engine::world w2;
  engine::web_options small;
  small.max_reply_bytes = 1000;
  auto& capped = w2.add_system<engine::web_system>(w2, small);
  auto big = capped.get(s.url("/big"), "big");
  ASSERT_TRUE(wait_reply(w2, big));
  EXPECT_EQ(big->outcome(), web_outcome::data_error);
  EXPECT_NE(big->error().find("larger"), std::string::npos);
}

TEST_F(web_test, refused_and_silent_servers_are_connection_errors_within_the_time_outs) {
  raw_port closed(false);
  auto t0 = std::chrono::steady_clock::now();
  auto refused = web.get(closed.url("/x"), "refused");
  ASSERT_TRUE(wait_reply(w, refused));
  EXPECT_EQ(refused->outcome(), web_outcome::connection_error);
  EXPECT_EQ(refused->status(), 0);
  // Less than the 300 ms connect time out, so the refusal itself must have ended the request and
  // not the clock.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 250ms);

  // The kernel completes the handshake here, so connecting succeeds and it is the total time out
  // that ends the request.
  raw_port silent(true);
  t0 = std::chrono::steady_clock::now();
  auto hung = web.get(silent.url("/x"), "silent");
  ASSERT_TRUE(wait_reply(w, hung, 3000ms));
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(hung->outcome(), web_outcome::connection_error);
  EXPECT_NE(hung->error().find("timed out"), std::string::npos) << hung->error();
  // The lower bound leaves 20 ms for timer rounding and shows that the request did wait. The upper
  // one is loose for slow machines.
  EXPECT_GE(took, 280ms);
  EXPECT_LT(took, 2000ms);
  EXPECT_EQ(web.in_flight(), 0u);
}

TEST_F(web_test, addresses_outside_the_rules_are_refused_without_sending) {
  // Several rows only look like loopback: 127.0.0.1.example.com is another name, the text before
  // "@" is user information, and the text after "#" is a fragment. In all three the host is not
  // 127.0.0.1.
  for (const char* url : {"http://192.0.2.1/korvan.php?stuff=chkuser&sckey=S3CRET",
                          "http://127.0.0.1.example.com/x", "http://example.com/", "ftp://127.0.0.1/x",
                          "http://127.0.0.1:80@example.com/x", "http://example.com#@127.0.0.1/",
                          "gopher://localhost/",
                          "file:///etc/passwd", "not an address", ""}) {
    // Emptied for each address so that the count below proves one warning per refusal.
    warnings.clear();
    auto r = web.get(url, "refused");
    // Finished inside the call, before any frame: nothing was handed to the transport.
    EXPECT_TRUE(r->ready()) << url;
    EXPECT_EQ(r->outcome(), web_outcome::connection_error) << url;
    EXPECT_EQ(web.in_flight(), 0u) << url;
    ASSERT_EQ(warnings.size(), 1u) << url;
  }
  auto plain = web.get("http://192.0.2.1/x", "plain");
  EXPECT_NE(plain->error().find("loopback"), std::string::npos);
  for (const auto& e : w.events().captured()) EXPECT_EQ(e.dump().find("S3CRET"), std::string::npos) << e.dump();
  for (const auto& text : warnings) EXPECT_EQ(text.find("S3CRET"), std::string::npos);
}

TEST_F(web_test, every_loopback_spelling_is_reached_over_plain_http) {
  http_server s;
  s.routes().Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  s.start();
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    auto r = web.get("http://" + host + ":" + std::to_string(s.port()) + "/ok", "probe");
    ASSERT_TRUE(wait_reply(w, r)) << host;
    EXPECT_EQ(r->outcome(), web_outcome::success) << host << " " << r->error();
  }
}

TEST_F(web_test, posted_form_fields_arrive_decoded) {
  http_server s;
  httplib::Params got;
  std::string content_type;
  // The handler runs on the server's thread and writes into these locals; the test reads them only
  // after the reply has arrived.
  s.routes().Post("/korvan_log.php", [&](const httplib::Request& req, httplib::Response& res) {
    got = req.params;
    content_type = req.get_header_value("Content-Type");
    res.set_content("logged", "text/plain");
  });
  s.start();
  // The body goes out exactly as given; the fields are what a form reader makes of it.
  const std::string body =
      "logString=%D8%AE%D8%B7%D8%A7%3A+a%2Bb+%26+c%3Dd+100%25&stackTrace=line+1%0Aline+2&type=Exception"
      "&deviceModel=pc%40home+(x86_64)";
  // In a form body "+" stands for a space and %2B for a real plus, so "+a%2Bb+%26" must arrive as
  // " a+b &". The %0A becomes the line break in stackTrace.
  const std::vector<std::pair<std::string, std::string>> fields = {{"logString", "خطا: a+b & c=d 100%"},
                                                                   {"stackTrace", "line 1\nline 2"},
                                                                   {"type", "Exception"},
                                                                   {"deviceModel", "pc@home (x86_64)"}};
  auto r = web.post(s.url("/korvan_log.php"), body, "korvan_log");
  ASSERT_TRUE(wait_reply(w, r));
  ASSERT_EQ(r->outcome(), web_outcome::success) << r->error();
  EXPECT_EQ(r->text(), "logged");
  EXPECT_EQ(content_type, "application/x-www-form-urlencoded");
  // The count catches a value split at a wrongly decoded "&" or "=", which looking up the names
  // alone could miss.
  ASSERT_EQ(got.size(), fields.size());
  for (const auto& [name, value] : fields) {
    auto it = got.find(name);
    ASSERT_NE(it, got.end()) << name;
    EXPECT_EQ(it->second, value) << name;
  }
}

TEST_F(web_test, request_and_reply_events_name_the_operation_and_hide_keys) {
  http_server s;
  std::string sckey_seen, code_seen;
  s.routes().Get("/korvan.php", [&](const httplib::Request& req, httplib::Response& res) {
    sckey_seen = req.get_param_value("sckey");
    code_seen = req.get_param_value("code");
    res.set_content("found", "text/plain");
  });
  s.start();
  auto r = web.get(s.url("/korvan.php?stuff=chkuser&username=a%40b.c&sckey=K-SECRET-1&code=4821"), "chkuser");
  ASSERT_TRUE(wait_reply(w, r));
  // The server must get the real values: masking applies to the events and not to the request.
  EXPECT_EQ(sckey_seen, "K-SECRET-1");
  EXPECT_EQ(code_seen, "4821");

  const auto requests = events("request");
  const auto replies = events("reply");
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(requests[0]["operation"], "chkuser");
  EXPECT_EQ(requests[0]["method"], "GET");
  // Only the values of sckey and code turn into ***. The other parameters keep their order and
  // their encoding, so a%40b.c stays as sent.
  EXPECT_EQ(requests[0]["url"], s.url("/korvan.php?stuff=chkuser&username=a%40b.c&sckey=***&code=***"));
  EXPECT_EQ(replies[0]["operation"], "chkuser");
  EXPECT_EQ(replies[0]["outcome"], "success");
  EXPECT_EQ(replies[0]["status"], 200);
  // The shared id is what ties a reply event to its request event.
  EXPECT_EQ(replies[0]["id"], requests[0]["id"]);
  for (const auto& e : w.events().captured()) {
    EXPECT_EQ(e.dump().find("K-SECRET-1"), std::string::npos);
    EXPECT_EQ(e.dump().find("4821"), std::string::npos);
  }
}

// Sending from inside a reply event adds a request while the system is still reporting others, so
// its bookkeeping must survive growing at that moment.
TEST_F(web_test, a_listener_may_send_a_request_while_replies_are_reported) {
  http_server s;
  s.routes().Get("/a", [](const httplib::Request&, httplib::Response& res) { res.set_content("a", "text/plain"); });
  s.start();
  std::vector<std::shared_ptr<engine::web_request>> sent;
  // The limit of 6 ends the chain: three first requests, then three sent from replies. The event
  // name must be tested because sending a request raises an event too.
  w.events().listen([&](const nlohmann::ordered_json& e) {
    if (e["ev"] == "reply" && sent.size() < 6) sent.push_back(web.get(s.url("/a"), "chained"));
  });
  // Several at once, so that one poll reports more than one reply.
  for (int i = 0; i < 3; ++i) sent.push_back(web.get(s.url("/a"), "first"));
  ASSERT_TRUE(engine::test::run_until(w, [&] {
    // Without this check the wait could end when the first three are ready and the chained ones
    // are not all sent.
    if (sent.size() < 6) return false;
    for (const auto& r : sent)
      if (!r->ready()) return false;
    return true;
  }));
  for (const auto& r : sent) EXPECT_EQ(r->outcome(), web_outcome::success) << r->error();
}

// A component whose task sends one request and keeps what it saw.
struct fetcher : engine::component {
  std::string seen;
  int resumed = 0;
  std::weak_ptr<engine::web_request> sent;
  // The address is taken by value so that the coroutine's frame owns a copy; callers pass a
  // temporary. The owner's world must already have a web_system, as the pointer is used directly.
  engine::task fetch(std::string url) {
    auto* web = owner_world().find_system<engine::web_system>();
    auto r = web->get(url, "fetch");
    sent = r;
    co_await *r;
    // Counted, not flagged, so that a second resume would show.
    ++resumed;
    seen = std::string(engine::to_string(r->outcome())) + ":" + r->text();
  }
};

TEST_F(web_test, a_task_resumes_with_its_reply) {
  http_server s;
  s.routes().Get("/v", [](const httplib::Request&, httplib::Response& res) { res.set_content("12", "text/plain"); });
  s.start();
  auto& f = w.create("f").add<fetcher>();
  f.start_task(f.fetch(s.url("/v")));
  ASSERT_TRUE(engine::test::run_until(w, [&] { return f.resumed > 0; }));
  EXPECT_EQ(f.seen, "success:12");
  EXPECT_EQ(f.resumed, 1);
  // A finished task must also leave the world's task list.
  EXPECT_EQ(w.tasks().count(), 0u);
}

TEST_F(web_test, destroying_the_owner_cancels_its_request) {
  raw_port silent(true);
  engine::world w2;
  w2.events().capture(true);
  engine::web_options longer;
  // Far longer than the 1 s allowed below, so an early end can only come from the cancellation and
  // not from a time out.
  longer.total_timeout = 10s;
  auto& web2 = w2.add_system<engine::web_system>(w2, longer);
  auto& o = w2.create("owner");
  auto& f = o.add<fetcher>();
  f.start_task(f.fetch(silent.url("/never")));
  w2.frame(1.0 / 60);
  ASSERT_EQ(web2.in_flight(), 1u);
  // Copied out first, because the component that holds it is destroyed with its owner.
  auto sent = f.sent;

  const auto t0 = std::chrono::steady_clock::now();
  w2.destroy(o);
  w2.frame(1.0 / 60);  // the object and its task go at the end of this frame
  w2.frame(1.0 / 60);  // the next poll finds the request unheld
  EXPECT_TRUE(sent.expired());
  EXPECT_EQ(web2.in_flight(), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
  std::string last_outcome;
  for (const auto& e : w2.events().captured())
    if (e["ev"] == "reply") last_outcome = e["outcome"];
  EXPECT_EQ(last_outcome, "cancelled");
}

TEST_F(web_test, shutting_down_finishes_held_requests) {
  raw_port silent(true);
  // Declared outside the block so that this reference outlives the world.
  std::shared_ptr<engine::web_request> held;
  {
    engine::world w2;
    engine::web_options longer;
    longer.total_timeout = 10s;
    auto& web2 = w2.add_system<engine::web_system>(w2, longer);
    held = web2.get(silent.url("/x"), "held");
    w2.frame(1.0 / 60);
    ASSERT_FALSE(held->ready());
  }
  // Leaving the block destroyed the world, which had to finish the request itself. As it was still
  // held, it reports a connection error, unlike the unheld request in the test above, which is
  // cancelled.
  EXPECT_TRUE(held->ready());
  EXPECT_EQ(held->outcome(), web_outcome::connection_error);
}

}  // namespace
