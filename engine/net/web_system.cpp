#include "engine/net/web_system.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cassert>
#include <chrono>

#include "engine/net/address.hpp"
#include "engine/net/reply_text.hpp"

namespace engine {

std::string_view to_string(web_outcome o) {
  switch (o) {
    case web_outcome::pending: return "pending";
    case web_outcome::success: return "success";
    case web_outcome::connection_error: return "connection_error";
    case web_outcome::protocol_error: return "protocol_error";
    case web_outcome::data_error: return "data_error";
  }
  return "unknown";
}

namespace {

CURLM* as_multi(void* p) { return static_cast<CURLM*>(p); }

// Where a transfer's reply bytes go until it ends: owned by the transfer, not the request, so a
// request let go of mid-transfer leaves nothing dangling.
struct reply_sink {
  std::string body;
  size_t cap = 0;
  bool overflow = false;
};

size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<reply_sink*>(user);
  const size_t n = size * count;
  if (n > s->cap - std::min(s->cap, s->body.size())) {
    s->overflow = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  s->body.append(data, n);
  return n;
}

// Scheme and host as libcurl itself reads the address, so the check and the transfer can never
// disagree about where the request goes.
bool address_part(CURLU* u, CURLUPart part, std::string& out) {
  char* text = nullptr;
  if (curl_url_get(u, part, &text, 0) != CURLUE_OK || !text) return false;
  out = text;
  curl_free(text);
  return true;
}

}  // namespace

struct web_system::transfer {
  CURL* easy = nullptr;
  CURLU* address = nullptr;
  curl_slist* headers = nullptr;
  std::weak_ptr<web_request> request;
  uint64_t id = 0;
  std::string operation;
  web_body expect = web_body::text;
  reply_sink reply;
  char error[CURL_ERROR_SIZE] = {};
  bool in_multi = false;
  // The reply is in (`result` says how it ended) but not handed over yet.
  bool arrived = false;
  CURLcode result = CURLE_OK;
  // With `reply_frames`: the frame that hands the reply over. 0 hands it over on arrival.
  uint64_t due_frame = 0;
  // Past this, a reply due now is given up on even if libcurl has not ended it.
  std::chrono::steady_clock::time_point give_up;

  ~transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
    if (address) curl_url_cleanup(address);
  }
};

web_system::web_system(world& w, web_options options) : world_(w), options_(std::move(options)) {
  assert(options_.connect_timeout.count() > 0 && options_.total_timeout.count() > 0 &&
         "web requests always carry time-outs");
  global_ok_ = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (global_ok_) multi_ = curl_multi_init();
  if (!multi_) world_.log().error("web: libcurl could not be set up; every request will fail");
}

web_system::~web_system() {
  for (auto& t : transfers_) {
    if (auto r = t->request.lock()) settle(*r, web_outcome::connection_error, 0, "the web system shut down");
    if (t->in_multi) curl_multi_remove_handle(as_multi(multi_), t->easy);
  }
  transfers_.clear();
  if (multi_) curl_multi_cleanup(as_multi(multi_));
  if (global_ok_) curl_global_cleanup();
}

std::shared_ptr<web_request> web_system::get(std::string_view url, std::string operation, web_body body,
                                             std::chrono::milliseconds timeout) {
  return start(url, web_method::get, {}, std::move(operation), body, timeout);
}

std::shared_ptr<web_request> web_system::post(std::string_view url, std::string form_body,
                                              std::string operation, web_body body,
                                              std::chrono::milliseconds timeout) {
  return start(url, web_method::post, std::move(form_body), std::move(operation), body, timeout);
}

size_t web_system::in_flight() const { return transfers_.size(); }

void web_system::settle(web_request& r, web_outcome o, int status, std::string error) {
  r.outcome_ = o;
  r.status_ = status;
  r.error_ = std::move(error);
}

void web_system::emit_reply(uint64_t id, const std::string& operation, std::string_view outcome,
                            int status, const std::string& error) {
  nlohmann::ordered_json fields{{"id", id}, {"operation", operation}, {"outcome", outcome}, {"status", status}};
  if (!error.empty()) fields["error"] = error;
  world_.events().emit("reply", fields);
}

std::shared_ptr<web_request> web_system::start(std::string_view url, web_method m, std::string post_body,
                                               std::string operation, web_body body,
                                               std::chrono::milliseconds timeout) {
  const uint64_t id = next_id_++;
  auto req = std::make_shared<web_request>(web_request::made_by_system{}, id, operation, m);
  const std::string shown = redact_url(url, options_.secret_parameters);
  world_.events().emit("request", {{"id", id},
                                   {"operation", operation},
                                   {"method", m == web_method::get ? "GET" : "POST"},
                                   {"url", shown}});

  auto refuse = [&](std::string why) {
    world_.log().warning("web: " + operation + " to " + shown + " not sent: " + why);
    settle(*req, web_outcome::connection_error, 0, std::move(why));
    emit_reply(id, operation, to_string(req->outcome()), 0, req->error());
    return req;
  };
  if (!multi_) return refuse("libcurl is not set up");

  auto t = std::make_unique<transfer>();
  t->id = id;
  t->operation = operation;
  t->request = req;
  t->expect = body;
  t->reply.cap = options_.max_reply_bytes;

  t->address = curl_url();
  std::string scheme, host;
  const std::string url_text(url);
  if (!t->address || curl_url_set(t->address, CURLUPART_URL, url_text.c_str(), 0) != CURLUE_OK ||
      !address_part(t->address, CURLUPART_SCHEME, scheme) || !address_part(t->address, CURLUPART_HOST, host))
    return refuse("not a valid address");
  const bool loopback_http = scheme == "http" && is_loopback_host(host);
  if (scheme != "https" && !loopback_http)
    return refuse(scheme == "http" ? "plain HTTP is allowed only to loopback addresses"
                                   : "only HTTPS (or plain HTTP to loopback) is allowed");

  t->easy = curl_easy_init();
  if (!t->easy) return refuse("libcurl could not make a transfer");
  CURL* e = t->easy;
  curl_easy_setopt(e, CURLOPT_CURLU, t->address);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, loopback_http ? "http" : "https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options_.ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options_.ca_file.c_str());
  // A proxy from the environment must not carry loopback traffic off this machine.
  if (loopback_http) curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
  const auto total = timeout.count() > 0 ? std::min(timeout, options_.total_timeout) : options_.total_timeout;
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(total.count()));
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_data);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t->reply);
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
  if (m == web_method::post) {
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body.size()));
    curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, post_body.c_str());
    // Without this, libcurl holds a larger form back waiting for "100 Continue".
    t->headers = curl_slist_append(nullptr, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
  }
  if (curl_multi_add_handle(as_multi(multi_), e) != CURLM_OK) return refuse("libcurl refused the transfer");
  t->in_multi = true;
  if (options_.reply_frames > 0) t->due_frame = world_.clock().frame() + uint64_t(options_.reply_frames);
  // libcurl ends the transfer at its time-out; the margin only guards against it never saying so.
  t->give_up = std::chrono::steady_clock::now() + total + std::chrono::seconds(1);
  transfers_.push_back(std::move(t));
  return req;
}

void web_system::finish(transfer& t) {
  const CURLcode code = t.result;
  long status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);

  web_outcome o;
  std::string why;
  if (code == CURLE_OK) {
    if (status < 200 || status > 299) {
      o = web_outcome::protocol_error;
      why = "HTTP status " + std::to_string(status);
    } else if (t.expect == web_body::text && !valid_utf8(t.reply.body)) {
      o = web_outcome::data_error;
      why = "the reply is not valid UTF-8 text";
    } else {
      o = web_outcome::success;
    }
  } else if (t.reply.overflow) {
    o = web_outcome::data_error;
    why = "the reply is larger than " + std::to_string(t.reply.cap) + " bytes";
  } else {
    o = web_outcome::connection_error;
    why = without_timing(t.error[0] ? t.error : curl_easy_strerror(code));
    if (code == CURLE_OPERATION_TIMEDOUT) why = "timed out: " + why;
  }

  auto r = t.request.lock();
  if (r) {
    r->body_ = std::move(t.reply.body);
    settle(*r, o, static_cast<int>(status), why);
  }
  emit_reply(t.id, t.operation, to_string(o), static_cast<int>(status), why);
}

void web_system::collect_arrivals() {
  CURLM* multi = as_multi(multi_);
  int running = 0;
  if (const CURLMcode rc = curl_multi_perform(multi, &running); rc != CURLM_OK)
    world_.log().warning(std::string("web: libcurl could not move transfers on: ") + curl_multi_strerror(rc));
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    CURL* e = msg->easy_handle;
    const CURLcode result = msg->data.result;
    curl_multi_remove_handle(multi, e);
    auto it = std::find_if(transfers_.begin(), transfers_.end(),
                           [&](const std::unique_ptr<transfer>& t) { return t->easy == e; });
    if (it == transfers_.end()) continue;
    (*it)->in_multi = false;
    (*it)->arrived = true;
    (*it)->result = result;
  }
}

void web_system::wait_for_due_replies() {
  const uint64_t now = world_.clock().frame();
  auto late = [&](const std::unique_ptr<transfer>& t) { return !t->arrived && t->due_frame <= now; };
  while (std::any_of(transfers_.begin(), transfers_.end(), late)) {
    // Returns as soon as a transfer has news, and no later than libcurl's own next time-out.
    curl_multi_poll(as_multi(multi_), nullptr, 0, 100, nullptr);
    collect_arrivals();
    const auto clock_now = std::chrono::steady_clock::now();
    for (auto& t : transfers_) {
      if (!late(t) || clock_now < t->give_up) continue;
      curl_multi_remove_handle(as_multi(multi_), t->easy);
      t->in_multi = false;
      t->arrived = true;
      t->result = CURLE_OPERATION_TIMEDOUT;
    }
  }
}

void web_system::poll() {
  if (!multi_) return;
  CURLM* multi = as_multi(multi_);

  // Transfers leave the list before anything is reported: a listener of the event log may
  // start a request of its own while we are still going through them.
  std::vector<std::unique_ptr<transfer>> cancelled, done;

  // Nobody is left to read these replies: stop them before they take more time or bytes.
  for (auto it = transfers_.begin(); it != transfers_.end();) {
    if ((*it)->request.expired()) {
      if ((*it)->in_multi) curl_multi_remove_handle(multi, (*it)->easy);
      cancelled.push_back(std::move(*it));
      it = transfers_.erase(it);
    } else {
      ++it;
    }
  }

  collect_arrivals();
  if (options_.reply_frames > 0) wait_for_due_replies();
  // In the order the requests were made, so that replies handed over together always come in
  // the same order.
  const uint64_t now = world_.clock().frame();
  for (auto it = transfers_.begin(); it != transfers_.end();) {
    if ((*it)->arrived && (*it)->due_frame <= now) {
      done.push_back(std::move(*it));
      it = transfers_.erase(it);
    } else {
      ++it;
    }
  }

  for (const auto& t : cancelled) emit_reply(t->id, t->operation, "cancelled", 0, {});
  for (const auto& t : done) finish(*t);
}

}  // namespace engine
