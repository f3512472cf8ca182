// A client flow end to end against a loopback server: compose, send from a task, classify.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/world.hpp"
#include "game/online/reply.hpp"
#include "game/online/server_requests.hpp"
#include "tests/engine/net/test_server.hpp"

namespace {

// Runs the request as a task on a component, the way game code would, and leaves the result where
// the test can read it.
struct account_check : engine::component {
  game::online::reply_class result;
  bool done = false;
  // The arguments are taken by value because the coroutine outlives the call that starts it.
  // References to the caller's temporaries would dangle after the first suspension.
  engine::task chkuser(game::online::server_requests requests, std::string tmpemail) {
    auto r = game::online::send(*owner_world().find_system<engine::web_system>(), requests.chkuser(tmpemail));
    co_await *r;
    result = game::online::classify(*r, game::online::words::chkuser);
    // Set last, since the test reads the result as soon as it sees this flag.
    done = true;
  }
};

TEST(online_flow, chkuser_reaches_the_server_decoded_and_its_reply_is_classified) {
  engine::test::http_server server;
  std::string reply = "found";
  std::string seen_user, seen_key;
  // The handler holds reply by reference, so each row below changes what the same route answers.
  server.routes().Get("/game/korvan.php", [&](const httplib::Request& req, httplib::Response& res) {
    seen_user = req.get_param_value("username");
    seen_key = req.get_param_value("sckey");
    res.set_content(reply, "text/plain");
  });
  server.routes().Get("/game/down.php", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  server.start();

  engine::world w;
  // Capturing starts before the first request, or the search for the key at the end would have
  // nothing to look through.
  w.events().capture(true);
  w.add_system<engine::web_system>(w);
  game::online::online_settings s;
  s.base_address = server.url("/game/");
  s.client_key = "client-key-9";

  struct row {
    std::string reply;
    game::online::reply_kind kind;
  };
  // The match is exact: the same word with a line break after it is classed as other, not trimmed.
  for (const row& r : {row{"found", game::online::reply_kind::word}, row{"found\n", game::online::reply_kind::other},
                       row{"not_found", game::online::reply_kind::word}}) {
    reply = r.reply;
    auto& c = w.create("check").add<account_check>();
    c.start_task(c.chkuser(game::online::server_requests(s), "player@example.com"));
    ASSERT_TRUE(engine::test::run_until(w, [&] { return c.done; }));
    EXPECT_EQ(c.result.kind, r.kind) << r.reply;
    EXPECT_EQ(seen_user, "player@example.com");
    EXPECT_EQ(seen_key, "client-key-9");
  }
  // The key travels in the query, so an event that logged the full address would reveal it.
  for (const auto& e : w.events().captured()) EXPECT_EQ(e.dump().find("client-key-9"), std::string::npos);

  // No route is registered under this path, so the server answers with an HTTP error, which must
  // count as a failure and not as an unknown word.
  s.base_address = server.url("/nothing-here/");
  auto& c = w.create("check").add<account_check>();
  c.start_task(c.chkuser(game::online::server_requests(s), "player@example.com"));
  ASSERT_TRUE(engine::test::run_until(w, [&] { return c.done; }));
  EXPECT_TRUE(c.result.failed());
}

}  // namespace
