/*
 * Asks up to two addresses in turn whether the network answers and reports a single yes or no. The
 * round is a coroutine that waits on one request at a time, and in_flight() stays true from the
 * first request until just before the verdict.
 */
#include "game/online/net_probe.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace game::online {

namespace {

bool reached(const engine::web_request& r) {
  return r.ready() && r.outcome() != engine::web_outcome::connection_error &&
         r.outcome() != engine::web_outcome::protocol_error;
}

}  // namespace

std::string probe_page(const online_settings& s) { return s.probe_address.empty() ? s.site_address : s.probe_address; }

engine::task network_probe::run(engine::world& w, std::string page, std::string server_base, double timeout_seconds,
                                std::function<void(bool online)> verdict) {
  auto* web = w.find_system<engine::web_system>();
  if (!web) co_return;
  in_flight_ = true;
  // At least a millisecond: a zero would leave the web system's own, far longer time-out.
  const std::chrono::milliseconds timeout{std::max<long long>(1, std::llround(timeout_seconds * 1000))};
  bool online = false;
  // The page name is appended as it stands, so the base must already end in "/", as
  // parse_online_settings leaves it.
  const std::vector<std::pair<std::string, const char*>> asks = {
      {std::move(page), "chknet"}, {server_base.empty() ? std::string() : server_base + "testnet.html", "testnet"}};
  for (const auto& [url, operation] : asks) {
    if (url.empty()) continue;
    std::shared_ptr<engine::web_request> r = web->get(url, operation, engine::web_body::text, timeout);
    co_await *r;
    online = reached(*r);
    if (online) break;
  }
  // Cleared before the callback, so a verdict that looks at in_flight() sees the round as ended.
  in_flight_ = false;
  if (verdict) verdict(online);
}

}  // namespace game::online
