// Replies on fixed frames, as a headless run takes them: frames as fast as the host goes, no
// sleeping, and time-outs still in real time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/net/web_system.hpp"
#include "tests/engine/net/test_server.hpp"

namespace {

using namespace std::chrono_literals;
using engine::web_outcome;
using engine::test::http_server;
using engine::test::raw_port;
using steady = std::chrono::steady_clock;

constexpr double frame_time = 1.0 / 60.0;
constexpr int reply_frames = 6;

engine::web_options on_fixed_frames() {
  engine::web_options o;
  o.reply_frames = reply_frames;
  o.total_timeout = 10s;  // the requests below ask for shorter ones
  return o;
}

// A server whose "/slow" answers after `delay` of real time.
struct delaying_server {
  delaying_server() {
    s.routes().Get("/fast", [](const httplib::Request&, httplib::Response& res) { res.set_content("f", "text/plain"); });
    s.routes().Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms.load()));
      res.set_content("s", "text/plain");
    });
    s.routes().Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    s.routes().Get("/counted", [this](const httplib::Request&, httplib::Response& res) {
      ++answered;
      res.set_content("c", "text/plain");
    });
    s.start();
  }
  http_server s;
  std::atomic<int> delay_ms{50};
  std::atomic<int> answered{0};
};

TEST(reply_frames, each_reply_comes_exactly_n_frames_after_its_request_and_late_ones_are_waited_for) {
  delaying_server server;
  raw_port silent(true), closed(false);
  engine::world w;
  w.events().capture(true);
  auto& web = w.add_system<engine::web_system>(w, on_fixed_frames());
  for (int i = 0; i < 3; ++i) w.frame(frame_time);
  const uint64_t sent_on = w.clock().frame();

  struct row {
    std::string name, url;
    web_outcome outcome;
    std::chrono::milliseconds at_least;  // real time from the request to its reply
  };
  const std::vector<row> rows = {
      {"fast", server.s.url("/fast"), web_outcome::success, 0ms},
      {"slow", server.s.url("/slow"), web_outcome::success, 50ms},
      {"missing", server.s.url("/missing"), web_outcome::protocol_error, 0ms},
      {"refused", closed.url("/x"), web_outcome::connection_error, 0ms},
      // 300 ms of real time (libcurl's clock may end it a little short), which the fixed frame
      // time would call 18 frames.
      {"silent", silent.url("/x"), web_outcome::connection_error, 290ms},
  };
  const auto t0 = steady::now();
  std::vector<std::shared_ptr<engine::web_request>> sent;
  for (const auto& r : rows) sent.push_back(web.get(r.url, r.name, engine::web_body::text, 300ms));

  std::vector<uint64_t> ready_on(rows.size(), 0);
  std::vector<steady::duration> took(rows.size());
  while (w.clock().frame() < sent_on + reply_frames + 2) {
    w.frame(frame_time);
    for (size_t i = 0; i < rows.size(); ++i)
      if (sent[i]->ready() && !ready_on[i]) ready_on[i] = w.clock().frame(), took[i] = steady::now() - t0;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const row& r = rows[i];
    EXPECT_EQ(ready_on[i], sent_on + reply_frames) << r.name;
    EXPECT_EQ(sent[i]->outcome(), r.outcome) << r.name << " " << sent[i]->error();
    EXPECT_GE(took[i], r.at_least) << r.name;
    // No timing in the words: a replayed run logs the same ones.
    EXPECT_EQ(sent[i]->error().find(" ms"), std::string::npos) << sent[i]->error();
    EXPECT_EQ(sent[i]->error().find("milliseconds"), std::string::npos) << sent[i]->error();
  }
  EXPECT_EQ(sent[4]->error().rfind("timed out", 0), 0u) << sent[4]->error();
  // The run waited for the silent server's real time-out, and for no more than that.
  EXPECT_LT(took[4], 2s);
  // Handed over in the order they were sent, all in one frame.
  std::vector<std::string> replies;
  for (const auto& e : w.events().captured())
    if (e["ev"] == "reply") {
      replies.push_back(e["operation"]);
      EXPECT_EQ(e["frame"], sent_on + reply_frames) << e.dump();
    }
  EXPECT_EQ(replies, (std::vector<std::string>{"fast", "slow", "missing", "refused", "silent"}));
  EXPECT_EQ(web.in_flight(), 0u);
}

TEST(reply_frames, a_reply_that_is_in_early_is_held_until_its_frame) {
  delaying_server server;
  engine::world w;
  auto& web = w.add_system<engine::web_system>(w, on_fixed_frames());
  w.frame(frame_time);
  auto r = web.get(server.s.url("/counted"), "early");
  // Slow frames this time: the transfer is done long before its frame.
  for (int i = 1; i < reply_frames; ++i) {
    w.frame(frame_time);
    EXPECT_FALSE(r->ready()) << "frame " << w.clock().frame();
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(server.answered, 1);
  EXPECT_EQ(web.in_flight(), 1u);
  w.frame(frame_time);
  EXPECT_TRUE(r->ready());
  EXPECT_EQ(r->text(), "c");
}

TEST(reply_frames, a_silent_server_times_out_in_real_time_whatever_the_frames_do) {
  raw_port silent(true);
  // Handed over on arrival (a paced run), but driven here at a fixed frame time without
  // sleeping: far more than the 300 ms of game time pass before 300 ms of real time do.
  engine::world w;
  auto& web = w.add_system<engine::web_system>(w, engine::web_options{});
  const auto t0 = steady::now();
  auto r = web.get(silent.url("/x"), "silent", engine::web_body::text, 300ms);
  ASSERT_TRUE(engine::test::run_until(w, [&] { return r->ready(); }, 3000ms));
  const auto took = steady::now() - t0;
  EXPECT_GE(took, 290ms);
  EXPECT_LT(took, 2s);
  EXPECT_GT(w.clock().time(), 0.3 + frame_time) << "it timed out at its game-time equivalent";
  EXPECT_EQ(r->outcome(), web_outcome::connection_error);
  EXPECT_EQ(r->error().rfind("timed out", 0), 0u) << r->error();
}

// A flow as a game scene runs one: a task sends, reads the reply and sends again, while other
// requests come and go.
struct flow : engine::component {
  std::vector<std::string> seen;
  engine::task run(std::string first, std::string second) {
    auto* web = owner_world().find_system<engine::web_system>();
    auto a = web->get(first, "first");
    co_await *a;
    seen.push_back(a->text());
    auto b = web->get(second, "second");
    co_await *b;
    seen.push_back(b->text());
  }
};

TEST(reply_frames, the_same_run_twice_logs_the_same_lines_however_fast_the_server_answers) {
  delaying_server server;
  raw_port silent(true), closed(false);
  auto run = [&](int server_delay_ms) {
    server.delay_ms = server_delay_ms;
    engine::world w(3);
    w.events().capture(true);
    auto& web = w.add_system<engine::web_system>(w, on_fixed_frames());
    auto& f = w.create("flow").add<flow>();
    f.start_task(f.run(server.s.url("/slow"), server.s.url("/fast")));
    std::vector<std::shared_ptr<engine::web_request>> held;
    for (int i = 0; i < 40; ++i) {
      if (i == 2) held.push_back(web.get(closed.url("/x"), "refused"));
      if (i == 4) held.push_back(web.get(silent.url("/x"), "silent", engine::web_body::text, 100ms));
      if (i == 5) held.push_back(web.get(server.s.url("/missing"), "missing"));
      w.frame(frame_time);
    }
    EXPECT_EQ(f.seen, (std::vector<std::string>{"s", "f"}));
    std::vector<std::string> lines;
    for (const auto& e : w.events().captured()) lines.push_back(e.dump());
    return lines;
  };
  const auto quick = run(0);
  const auto slow = run(80);
  EXPECT_EQ(quick, slow);
  size_t replies = 0;
  for (const auto& line : quick) replies += line.find("\"ev\":\"reply\"") != std::string::npos;
  EXPECT_EQ(replies, 5u);
}

}  // namespace
