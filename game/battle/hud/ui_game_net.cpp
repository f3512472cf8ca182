// The network probe: online play doubles the fuel rate.
#include <utility>
#include <vector>

#include "engine/net/web_system.hpp"
#include "game/battle/hud/hud_tunables.hpp"
#include "game/battle/hud/ui_game.hpp"

namespace game {

namespace {

// A probe request answers "online" unless no reply came or the reply was an error status.
bool reached(const engine::web_request& r) {
  return r.ready() && r.outcome() != engine::web_outcome::connection_error &&
         r.outcome() != engine::web_outcome::protocol_error;
}

}  // namespace

void ui_game::chknet() {
  // One probe at a time: each request ends well before the next probe is due.
  if (probe_in_flight_) return;
  start_task(chknet_ienum(), "chknet_ienum");
}

engine::task ui_game::chknet_ienum() {
  auto* web = owner_world().find_system<engine::web_system>();
  if (!web) co_return;
  probe_in_flight_ = true;
  const engine::game_clock& clock = owner_world().clock();
  bool online = false;
  const std::vector<std::pair<std::string, const char*>> asks = {
      {probe_address, "chknet"}, {server_base.empty() ? std::string() : server_base + "testnet.html", "testnet"}};
  for (const auto& [url, operation] : asks) {
    if (url.empty()) continue;
    std::shared_ptr<engine::web_request> r = web->get(url, operation);
    const double deadline = clock.time() + hud_tune::probe_request_timeout;
    auto done = [r, &clock, deadline] { return r->ready() || clock.reached(deadline); };
    co_await engine::until{done};
    // A request still running at its deadline is dropped, which cancels it.
    online = reached(*r);
    if (online) break;
  }
  net_connected = online;
  probe_in_flight_ = false;
}

}  // namespace game
