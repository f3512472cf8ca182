#include "server/http.hpp"

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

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

bool plain_file_name(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name.front() != '.';
}

void serve_package(const server_config& cfg, std::string_view name, httplib::Response& res) {
  std::error_code ec;
  const auto path = cfg.package_dir / std::string(name);
  if (cfg.package_dir.empty() || !plain_file_name(name) || !std::filesystem::is_regular_file(path, ec)) {
    res.status = 404;
    res.set_content("no such file\n", "text/plain");
    return;
  }
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    res.status = 404;
    return;
  }
  // Streamed from the file: the package is large, and the library applies a requested byte
  // range to a provider with a known length.
  auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
  res.set_content_provider(
      static_cast<size_t>(size), "application/octet-stream",
      [file](size_t offset, size_t length, httplib::DataSink& sink) {
        std::vector<char> buf(std::min<size_t>(length, 64 * 1024));
        file->clear();
        file->seekg(static_cast<std::streamoff>(offset));
        file->read(buf.data(), static_cast<std::streamsize>(buf.size()));
        const auto got = file->gcount();
        if (got <= 0) return false;
        return sink.write(buf.data(), static_cast<size_t>(got));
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
      serve_package(self->cfg, path.substr(3), res);
      return;
    }
    const auto r = self->service.handle(path, raw_query_of(req));
    res.status = r.status;
    res.set_content(r.body, r.content_type);
  });
  srv.Post(".*", [self, prefix](const httplib::Request& req, httplib::Response& res) {
    const auto below = below_prefix(req.path, prefix);
    const auto r = below ? self->service.handle_post(*below, req.body) : reply{404, "not found\n"};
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
