#pragma once
// Small asynchronous web requests (GET, POST of a form body) for tasks on the main thread.
//
//   auto r = web.get(url, "get_data_missile");
//   co_await *r;
//   if (r->outcome() == web_outcome::success) use(r->text());
//
// `co_await *r` rather than `co_await wait_for{r}`: when a task is destroyed while suspended on
// a temporary awaiter that owns a shared_ptr (its owner went away), g++ 12 releases that
// shared_ptr once too often, a use-after-free that ASan reports and that can keep the request
// alive for ever. The awaiter here holds a plain pointer; the task's wait holds the request.
// Keep the request in a named variable: a temporary shared_ptr in the co_await meets the same
// fault.
//
// The system owns one libcurl multi handle and drives every transfer from the frame's input
// phase; it spawns no thread. Time-outs are counted in real time by libcurl, never in game
// time. By default a reply that arrives resumes its task in the same frame and nothing blocks.
// A run with a fixed frame time (headless) sets `web_options::reply_frames` instead: its frames
// take no fixed share of real time, so handing replies over on arrival would make what happens
// on which frame depend on the host's speed. Each reply is then handed over exactly that many
// frames after its request, and that frame's poll waits in real time for a reply that is late,
// up to the request's time-out; the run then replays frame for frame against a live server.
// The system calls curl_global_init when it is built and curl_global_cleanup when it goes
// (libcurl counts the calls), so the process has no other set-up to do.
//
// Rules kept for every request: HTTPS with the peer's certificate and name checked, plain
// HTTP only to a loopback address, no redirects followed, a connect time-out and an overall
// time-out so that a silent server cannot hold a flow for ever. A request whose holders have
// all let go (its task was destroyed) is cancelled at the next poll. Large downloads do not
// belong here: replies are capped and kept in memory. Error texts carry no timings, so that
// two runs log the same words.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/task.hpp"
#include "engine/core/world.hpp"

namespace engine {

enum class web_outcome {
  pending,           // not finished yet
  success,           // a 2xx reply, its text valid where text was expected
  connection_error,  // no reply: refused, unreachable, time-out, TLS failure, address not allowed
  protocol_error,    // a reply whose HTTP status is not 2xx (status() says which)
  data_error,        // a 2xx reply that is not valid UTF-8 text, or larger than the cap
};
std::string_view to_string(web_outcome o);

enum class web_method { get, post };

// What the reply body must be. A probe or a file check may take any bytes.
enum class web_body { text, bytes };

struct web_options {
  std::chrono::milliseconds connect_timeout{5000};
  // Caps every request; a request may ask for a shorter one.
  std::chrono::milliseconds total_timeout{30000};
  // 0: a reply is handed over in the frame it arrives (a run paced in real time). N > 0 (a run
  // with a fixed frame time): in the N-th frame after the frame of its request, waited for in
  // real time when it is late. The program sets it, since only the program knows how its
  // frames relate to real time.
  int reply_frames = 0;
  size_t max_reply_bytes = 8u << 20;
  // Query parameters whose values never reach a log (compared without regard to case).
  std::vector<std::string> secret_parameters = {"sckey", "keyc", "key", "api_key", "apikey",
                                                "pass", "password", "code", "token"};
  // A CA bundle of the deployment's own; empty: the system's store. Checks stay on either way.
  std::string ca_file;
};

class web_request final : public wait_source, public std::enable_shared_from_this<web_request> {
public:
  bool ready() const override { return outcome_ != web_outcome::pending; }

  struct awaiter {
    const web_request* request;
    bool await_ready() const noexcept { return request->ready(); }
    void await_suspend(task::handle_type h) const { wait_for{request->shared_from_this()}.await_suspend(h); }
    void await_resume() const noexcept {}
  };
  // Waits in a task until the request has finished. The request must be held by a shared_ptr.
  awaiter operator co_await() const noexcept { return awaiter{this}; }

  web_outcome outcome() const { return outcome_; }
  bool succeeded() const { return outcome_ == web_outcome::success; }
  // The HTTP status of the reply; 0 when no reply came.
  int status() const { return status_; }
  // The reply text of a successful request; empty for every other outcome.
  const std::string& text() const { return outcome_ == web_outcome::success ? body_ : empty_; }
  // The bytes received, whatever the outcome (a protocol error's page, a data error's bytes).
  const std::string& body() const { return body_; }
  // Why the request did not succeed, in plain words; empty on success.
  const std::string& error() const { return error_; }
  const std::string& operation() const { return operation_; }
  web_method method() const { return method_; }
  uint64_t id() const { return id_; }

  // Only the web system makes requests; the tag keeps the constructor out of other hands
  // while still letting make_shared build it.
  struct made_by_system {
    explicit made_by_system() = default;
  };
  web_request(made_by_system, uint64_t id, std::string operation, web_method m)
      : id_(id), operation_(std::move(operation)), method_(m) {}

private:
  friend class web_system;
  uint64_t id_;
  std::string operation_;
  web_method method_;
  web_outcome outcome_ = web_outcome::pending;
  int status_ = 0;
  std::string body_;
  std::string error_;
  static inline const std::string empty_{};
};

class web_system final : public system {
public:
  explicit web_system(world& w, web_options options = {});
  ~web_system() override;
  web_system(const web_system&) = delete;
  web_system& operator=(const web_system&) = delete;

  // `operation` names the request in the event log. A request that may not be sent is
  // finished at once as a connection error, and the reason is logged. `timeout` (real time)
  // shortens the overall time-out for this request; zero keeps `web_options::total_timeout`.
  std::shared_ptr<web_request> get(std::string_view url, std::string operation,
                                   web_body body = web_body::text,
                                   std::chrono::milliseconds timeout = {});
  // `form_body` is already form-encoded ("name=value&..."): the web system sends it as it is,
  // as application/x-www-form-urlencoded, and leaves the encoding to the protocol above it.
  std::shared_ptr<web_request> post(std::string_view url, std::string form_body,
                                    std::string operation, web_body body = web_body::text,
                                    std::chrono::milliseconds timeout = {});

  void on_input() override { poll(); }

  // Moves every transfer on, hands over the replies that are due and cancels the requests
  // nobody holds. Waits only with `reply_frames` set, and only for a reply due in this frame.
  // Called once a frame; tests may call it directly.
  void poll();
  // Requests sent and not yet handed over (cancelled ones count until the next poll).
  size_t in_flight() const;
  const web_options& options() const { return options_; }

private:
  struct transfer;
  std::shared_ptr<web_request> start(std::string_view url, web_method m, std::string post_body,
                                     std::string operation, web_body body,
                                     std::chrono::milliseconds timeout);
  void collect_arrivals();
  void wait_for_due_replies();
  void finish(transfer& t);
  void settle(web_request& r, web_outcome o, int status, std::string error);
  void emit_reply(uint64_t id, const std::string& operation, std::string_view outcome, int status,
                  const std::string& error);

  world& world_;
  web_options options_;
  void* multi_ = nullptr;  // CURLM*, kept opaque so that no header outside engine/net sees curl
  std::vector<std::unique_ptr<transfer>> transfers_;
  uint64_t next_id_ = 1;
  bool global_ok_ = false;
};

}  // namespace engine
