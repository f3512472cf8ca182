#pragma once
// The network probe: whether the game reaches the network at all. It asks a public page first,
// then the game server's own probe page; the battle charges its fuel faster while online.
#include <functional>
#include <string>

#include "engine/net/web_system.hpp"
#include "game/online/online_settings.hpp"

namespace game::online {

// The public page the settings name for the probe: the probe address, else the server's site.
std::string probe_page(const online_settings& s);

// One probe at a time; the owner starts a round only when the last one ended.
class network_probe {
public:
  // One round: `page` first, then the probe page under `server_base`, each until one answers;
  // an empty address is skipped. An address answers unless no reply came or the reply was an
  // error status. Each request times out `timeout_seconds` of real time after it was sent (a
  // connection error, so that address did not answer): the network is as slow or fast as it is
  // whatever the game's clock does. `verdict` gets whether one answered. With no web system
  // the round ends at once, with no verdict. The task refers to this probe, so the component
  // that holds the probe must own the task.
  engine::task run(engine::world& w, std::string page, std::string server_base, double timeout_seconds,
                   std::function<void(bool online)> verdict);
  bool in_flight() const { return in_flight_; }

private:
  bool in_flight_ = false;
};

}  // namespace game::online
