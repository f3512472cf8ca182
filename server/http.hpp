#pragma once
// The HTTP front: routes the game's scripts to game_service, serves the site page and the data
// package files, and logs one line per request without its query (which carries the keys).
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "server/config.hpp"
#include "server/service.hpp"

namespace separ::server {

class http_front {
 public:
  using log_fn = std::function<void(std::string_view)>;
  // TLS when the configuration names a certificate and a key.
  http_front(const server_config& cfg, game_service& service, log_fn log);
  ~http_front();
  http_front(const http_front&) = delete;
  http_front& operator=(const http_front&) = delete;

  // False when TLS was configured but the certificate or key did not load.
  bool valid() const;
  // Port 0 takes a free one. The bound port, or -1.
  int bind(const std::string& host, int port);
  // Serves until stop(); false when it could not serve.
  bool run();
  void stop();
  // Blocks until run() has started serving (tests).
  void wait_until_running() const;

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

}  // namespace separ::server
