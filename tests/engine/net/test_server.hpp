#pragma once
// Servers on free loopback ports for the web tests: a real HTTP server, a listener that never
// answers, and a port that nothing listens on.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "engine/core/world.hpp"
#include "engine/net/web_system.hpp"

namespace engine::test {

// An HTTP server on 127.0.0.1 for one test; routes are added before start().
class http_server {
public:
  httplib::Server& routes() { return server_; }
  void start() {
    // The client keeps connections for reuse; a server that waited on them would hold stop()
    // for its whole keep-alive time.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~http_server() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

// A socket bound to a free loopback port. Listening, the kernel completes connections that
// nobody ever accepts or answers; closed, the port refuses.
class raw_port {
public:
  explicit raw_port(bool listen_on) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    if (listen_on) {
      ::listen(fd_, 16);
    } else {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~raw_port() {
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

private:
  int fd_ = -1;
  int port_ = 0;
};

// Runs frames (without sleeping much) until `done` or the wall-clock limit.
inline bool run_until(world& w, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    w.frame(1.0 / 60.0);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

inline bool wait_reply(world& w, const std::shared_ptr<web_request>& r,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  return run_until(w, [&] { return r->ready(); }, limit);
}

}  // namespace engine::test
