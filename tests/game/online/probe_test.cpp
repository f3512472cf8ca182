// The network probe against loopback servers: its time-outs count real time, whether replies
// come on fixed frames (headless) or as they arrive.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "engine/core/world.hpp"
#include "game/online/net_probe.hpp"
#include "tests/engine/net/test_server.hpp"

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

constexpr double frame_time = 1.0 / 60.0;
constexpr double probe_timeout = 0.2;  // real seconds per request

struct prober : engine::component {
  game::online::network_probe probe;
  std::optional<bool> verdict;
  uint64_t verdict_frame = 0;
  void start(std::string page, std::string base) {
    start_task(probe.run(owner_world(), std::move(page), std::move(base), probe_timeout, [this](bool online) {
      verdict = online;
      verdict_frame = owner_world().clock().frame();
    }));
  }
};

class probe_test : public ::testing::Test {
protected:
  void SetUp() override {
    server.routes().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(50ms);
      res.set_content("ok", "text/plain");
    });
    server.routes().Get("/game/testnet.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("ok", "text/plain");
    });
    server.start();
  }
  engine::test::http_server server;
  engine::test::raw_port silent{true};
};

TEST_F(probe_test, on_fixed_frames_each_request_ends_on_its_frame_after_at_most_the_real_time_out) {
  struct row {
    const char* name;
    std::string page, base;
    bool online;
    int requests;
    std::chrono::milliseconds at_least;
  };
  const row rows[] = {
      {"late but in time", server.url("/slow"), "", true, 1, 50ms},
      {"silent page, server answers", silent.url("/"), server.url("/game/"), true, 2, 190ms},
      {"nothing answers", silent.url("/"), silent.url("/"), false, 2, 390ms},
  };
  for (const auto& r : rows) {
    engine::world w;
    engine::web_options o;
    o.reply_frames = 6;
    w.add_system<engine::web_system>(w, o);
    auto& p = w.create("p").add<prober>();
    w.frame(frame_time);
    const uint64_t from = w.clock().frame();
    const auto t0 = steady::now();
    p.start(r.page, r.base);
    for (int i = 0; i < 6 * r.requests + 2 && !p.verdict; ++i) w.frame(frame_time);
    const auto took = steady::now() - t0;
    ASSERT_TRUE(p.verdict) << r.name;
    EXPECT_EQ(*p.verdict, r.online) << r.name;
    // Each request is handed over six frames after it was sent, the next sent in that frame.
    EXPECT_EQ(p.verdict_frame, from + 6 * uint64_t(r.requests)) << r.name;
    EXPECT_GE(took, r.at_least) << r.name;
    EXPECT_LT(took, 2s) << r.name;
    EXPECT_FALSE(p.probe.in_flight());
  }
}

TEST_F(probe_test, replies_taken_as_they_arrive_still_time_out_in_real_time) {
  engine::world w;
  w.add_system<engine::web_system>(w);
  auto& p = w.create("p").add<prober>();
  const auto t0 = steady::now();
  p.start(silent.url("/"), "");
  // Frames far faster than real time: the game clock passes 0.2 s long before the network does.
  ASSERT_TRUE(engine::test::run_until(w, [&] { return p.verdict.has_value(); }, 3000ms));
  EXPECT_FALSE(*p.verdict);
  EXPECT_GE(steady::now() - t0, 190ms);
  EXPECT_GT(w.clock().time(), probe_timeout + 0.1);
}

}  // namespace
