#include "server/http.hpp"

#include <httplib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "server/package.hpp"

namespace separ::server {

struct http_front::impl {
  const server_config& cfg;
  game_service& service;
  log_fn log;
  std::unique_ptr<httplib::Server> srv;
};

namespace {

std::string_view raw_query_of(const httplib::Request& req) {
  const std::string_view target = req.target;
  const auto q = target.find('?');
  return q == std::string_view::npos ? std::string_view{} : target.substr(q + 1);
}

constexpr const char* site_page =
    "<!DOCTYPE html>\n<html lang=\"fa\" dir=\"rtl\"><head><meta charset=\"utf-8\">"
    "<title>Separ</title></head><body><h1>سپر</h1><p>سرور بازی در دسترس است.</p></body></html>\n";

// The part of the path below the script prefix; nothing when the path is elsewhere. The
// prefix without its last "/" is the site page too.
std::optional<std::string_view> below_prefix(std::string_view path, std::string_view prefix) {
  if (path.substr(0, prefix.size()) == prefix) return path.substr(prefix.size());
  if (path == prefix.substr(0, prefix.size() - 1)) return std::string_view{};
  return std::nullopt;
}

// One open package file, read by offset so parallel downloads share nothing but the file.
struct package_source {
  int fd = -1;
  uint64_t offset = 0;  // of the first byte this reply sends
  uint64_t sent = 0;
  package_test_mode test;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::vector<char> buf = std::vector<char>(64 * 1024);
  ~package_source() {
    if (fd >= 0) ::close(fd);
  }
};

void plain_status(httplib::Response& res, int status, const char* text) {
  res.status = status;
  res.set_content(text, "text/plain");
}

void serve_package(const server_config& cfg, const httplib::Request& req, std::string_view name,
                   httplib::Response& res) {
  if (cfg.package_dir.empty() || !is_package_file_name(name)) return plain_status(res, 404, "no such file\n");
  auto src = std::make_shared<package_source>();
  src->test = cfg.package_test;
  const auto path = cfg.package_dir / std::string(name);
  src->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (src->fd < 0 || ::fstat(src->fd, &st) != 0 || !S_ISREG(st.st_mode)) return plain_status(res, 404, "no such file\n");
  const auto size = static_cast<uint64_t>(st.st_size);
  const auto etag = package_etag(size, static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec);

  // The library would apply the range to the provider itself, without If-Range and with a
  // wrong answer past the end; the request is ours to answer, so its parsed ranges are dropped
  // (the Request object is the server's own, not a const one).
  const_cast<httplib::Request&>(req).ranges.clear();
  std::optional<std::string> range, if_range;
  if (req.has_header("Range") && !src->test.ignore_ranges) range = req.get_header_value("Range");
  if (req.has_header("If-Range")) if_range = req.get_header_value("If-Range");
  const auto view = [](const std::optional<std::string>& s) {
    return s ? std::optional<std::string_view>(*s) : std::nullopt;
  };
  const auto plan = plan_package_reply(size, etag, view(range), view(if_range));

  res.set_header("ETag", etag);
  res.set_header("Accept-Ranges", src->test.ignore_ranges ? "none" : "bytes");
  res.set_header("Cache-Control", "public, max-age=31536000, immutable");
  if (plan.status == 416) {
    res.set_header("Content-Range", plan.content_range);
    return plain_status(res, 416, "range not satisfiable\n");
  }
  res.status = plan.status;
  if (!plan.content_range.empty()) res.set_header("Content-Range", plan.content_range);
  src->offset = plan.offset;
  if (plan.length == 0) {
    res.set_content("", "application/octet-stream");
    return;
  }
  // A provider with a known length: the reply carries Content-Length, never chunks, and the
  // file is read only as fast as the client takes it, one buffer at a time. A client that
  // drops the reply after its headers makes the next write fail, which ends it.
  res.set_content_provider(
      static_cast<size_t>(plan.length), "application/octet-stream",
      [src](size_t offset, size_t length, httplib::DataSink& sink) {
        auto& s = *src;
        // Small first writes: the downloader's first request reads the headers and hangs up,
        // and whatever is written before its reset arrives is read from disk for nothing.
        size_t want = std::min({length, s.buf.size(), size_t{4096} << std::min<uint64_t>(s.sent / 4096, 4)});
        if (s.test.drop_after_bytes) {
          if (s.sent >= s.test.drop_after_bytes) return false;
          want = static_cast<size_t>(std::min<uint64_t>(want, s.test.drop_after_bytes - s.sent));
        }
        if (s.test.throttle_bytes_per_second) {
          const auto due = s.started + std::chrono::microseconds(s.sent * 1'000'000 / s.test.throttle_bytes_per_second);
          std::this_thread::sleep_until(due);
          want = std::min<size_t>(want, std::max<uint64_t>(1, s.test.throttle_bytes_per_second / 20));
        }
        const auto got = ::pread(s.fd, s.buf.data(), want, static_cast<off_t>(s.offset + offset));
        if (got <= 0) return false;
        s.sent += static_cast<uint64_t>(got);
        return sink.write(s.buf.data(), static_cast<size_t>(got));
      });
}

}  // namespace

http_front::http_front(const server_config& cfg, game_service& service, log_fn log)
    : impl_(std::make_unique<impl>(impl{cfg, service, std::move(log), nullptr})) {
  if (!cfg.tls_cert.empty() && !cfg.tls_key.empty())
    impl_->srv = std::make_unique<httplib::SSLServer>(cfg.tls_cert.c_str(), cfg.tls_key.c_str());
  else
    impl_->srv = std::make_unique<httplib::Server>();
  auto& srv = *impl_->srv;
  // Without it each small reply waits on Nagle's algorithm for tens of milliseconds.
  srv.set_tcp_nodelay(true);
  srv.set_keep_alive_max_count(cfg.keep_alive_max);
  srv.set_payload_max_length(64 * 1024);
  const size_t threads = cfg.threads;
  srv.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };

  const std::string prefix = cfg.script_prefix();
  auto* self = impl_.get();
  srv.Get(".*", [self, prefix](const httplib::Request& req, httplib::Response& res) {
    const auto below = below_prefix(req.path, prefix);
    if (!below) {
      res.status = 404;
      res.set_content("not found\n", "text/plain");
      return;
    }
    const std::string_view path = *below;
    if (path.empty() || path == "index.html") {
      res.set_content(site_page, "text/html; charset=utf-8");
      return;
    }
    if (path.substr(0, 3) == "dl/") {
      serve_package(self->cfg, req, path.substr(3), res);
      return;
    }
    const auto r = self->service.handle(path, raw_query_of(req), req.remote_addr);
    res.status = r.status;
    res.set_content(r.body, r.content_type);
  });
  srv.Post(".*", [self, prefix](const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader& reader) {
    const auto below = below_prefix(req.path, prefix);
    if (!below) return plain_status(res, 404, "not found\n");
    // The body is read raw and its form decoded by the service, multipart too; the library
    // would take a multipart body apart by its own rules, so the type is hidden from it.
    const std::string content_type = req.get_header_value("Content-Type");
    auto& headers = const_cast<httplib::Request&>(req).headers;
    headers.erase("Content-Type");
    headers.emplace("Content-Type", "application/octet-stream");
    std::string body;
    const size_t limit = self->cfg.lim.query_bytes;
    bool too_large = false;
    const bool ok = reader([&](const char* data, size_t n) {
      if (body.size() + n > limit) {
        too_large = true;
        return false;
      }
      body.append(data, n);
      return true;
    });
    // The library refuses a declared length past its own limit before reading (and says 413).
    if (too_large || res.status == 413) return plain_status(res, 413, "report too large\n");
    if (!ok) return plain_status(res, 400, "malformed request\n");
    const auto r = self->service.handle_post(*below, content_type, body);
    res.status = r.status;
    res.set_content(r.body, r.content_type);
  });
  srv.set_logger([self](const httplib::Request& req, const httplib::Response& res) {
    if (!self->log) return;
    // The path only: the query holds keys and user names.
    self->log(req.method + " " + req.path + " " + std::to_string(res.status));
  });
}

http_front::~http_front() = default;

bool http_front::valid() const { return impl_->srv->is_valid(); }

int http_front::bind(const std::string& host, int port) {
  if (port == 0) return impl_->srv->bind_to_any_port(host);
  return impl_->srv->bind_to_port(host, port) ? port : -1;
}

bool http_front::run() { return impl_->srv->listen_after_bind(); }

void http_front::stop() { impl_->srv->stop(); }

void http_front::wait_until_running() const {
  while (!impl_->srv->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace separ::server
