/*
 * Builds the server's settings in layers and answers a few questions about them. load_config
 * starts from the defaults in server_config, lays the shared "server" object of settings.json over
 * them, then the deployment's own document, and last checks the result. Both documents go through
 * read_json_file and apply, which copies members one at a time with take. A failure travels back
 * as false or an empty optional with the reason in `problem`. The other functions keep no state:
 * they derive paths from the settings, the environment or the program's place, and take listen
 * addresses apart.
 */
#include "server/config.hpp"

#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "server/files.hpp"

namespace separ::server {
namespace {

using nlohmann::json;

std::optional<json> read_json_file(const std::filesystem::path& path, std::string& problem) {
  const auto text = read_whole_file(path);
  if (!text) {
    problem = path.string() + ": cannot be read";
    return std::nullopt;
  }
  // With exceptions off, a syntax error comes back as a discarded value, so broken JSON and a
  // valid document such as [1] end in the same refusal. Callers can then use find() without
  // checking the type again.
  auto doc = json::parse(*text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    problem = path.string() + ": not a JSON object";
    return std::nullopt;
  }
  return doc;
}

// Copies the member when present; false (with the problem) when it has the wrong type.
template <class T>
bool take(const json& obj, const char* name, T& into, std::string& problem) {
  // An absent member and a null one both leave `into` as it was, which lets a later document
  // override only what it names.
  const auto it = obj.find(name);
  if (it == obj.end() || it->is_null()) return true;
  try {
    if constexpr (std::is_same_v<T, std::filesystem::path>) {
      into = it->get<std::string>();
    } else if constexpr (std::is_same_v<T, std::string>) {
      // The newest version may be written as a number; its text is what the game compares.
      into = it->is_number() ? it->dump() : it->get<std::string>();
    } else {
      // -1 parses as a signed number and 5.0 as a float, so both are refused; 0 passes. The throw
      // leads to the catch below, shared with get()'s own type errors.
      if (!it->is_number_unsigned()) throw std::runtime_error("not a count");
      into = it->get<T>();
    }
  } catch (const std::exception&) {
    problem = std::string("setting \"") + name + "\" has the wrong type";
    return false;
  }
  return true;
}

bool apply(const json& o, server_config& c, const std::filesystem::path& base, std::string& problem) {
  // The chain stops at the first wrong member, so `problem` names that one. Members before it are
  // already changed in `c`, so a caller must drop `c` on failure, as load_config does.
  bool ok = take(o, "base_address", c.base_address, problem) &&
            take(o, "site_address", c.site_address, problem) &&
            take(o, "client_key", c.client_key, problem) &&
            take(o, "service_key", c.service_key, problem) &&
            take(o, "log_api_key", c.log_api_key, problem) &&
            take(o, "missions_api_key", c.missions_api_key, problem) &&
            take(o, "package_name", c.package_name, problem) && take(o, "listen", c.listen, problem) &&
            take(o, "database", c.database, problem) && take(o, "content_dir", c.content_dir, problem) &&
            take(o, "package_dir", c.package_dir, problem) &&
            take(o, "tls_cert", c.tls_cert, problem) && take(o, "tls_key", c.tls_key, problem) &&
            take(o, "newest_version", c.newest_version, problem) &&
            take(o, "leaderboard_size", c.leaderboard_size, problem) &&
            take(o, "threads", c.threads, problem) &&
            take(o, "keep_alive_max", c.keep_alive_max, problem);
  if (!ok) return false;
  if (const auto it = o.find("limits"); it != o.end() && it->is_object()) {
    // The field is a signed 32-bit number, so the value passes through a size_t that starts at the
    // present level and keeps it when the member is absent. The cap comes before the narrowing:
    // 5000000000 is stored as 1000000 instead of wrapping.
    size_t max_level = static_cast<size_t>(c.lim.profile.max_level);
    ok = take(*it, "username_chars", c.lim.username_chars, problem) &&
         take(*it, "displayname_chars", c.lim.displayname_chars, problem) &&
         take(*it, "phone_chars", c.lim.phone_chars, problem) &&
         take(*it, "query_bytes", c.lim.query_bytes, problem) &&
         take(*it, "token_bytes", c.lim.profile.max_token_bytes, problem) &&
         take(*it, "max_level", max_level, problem);
    if (!ok) return false;
    c.lim.profile.max_level = static_cast<int32_t>(std::min<size_t>(max_level, 1'000'000));
  }
  if (const auto it = o.find("package_test"); it != o.end() && it->is_object()) {
    auto& t = c.package_test;
    ok = take(*it, "drop_after_bytes", t.drop_after_bytes, problem) &&
         take(*it, "throttle_bytes_per_second", t.throttle_bytes_per_second, problem);
    if (!ok) return false;
    // take has no branch for booleans and would demand a count, so the type is checked here.
    // Unlike in take, a null is refused.
    if (const auto r = it->find("ignore_ranges"); r != it->end()) {
      if (!r->is_boolean()) {
        problem = "setting \"ignore_ranges\" has the wrong type";
        return false;
      }
      t.ignore_ranges = r->get<bool>();
    }
  }
  if (const auto it = o.find("mail"); it != o.end() && it->is_object()) {
    auto& m = c.mail;
    ok = take(*it, "smtp_url", m.smtp_url, problem) && take(*it, "smtp_user", m.smtp_user, problem) &&
         take(*it, "smtp_password", m.smtp_password, problem) && take(*it, "from", m.from, problem) &&
         take(*it, "outbox", m.outbox, problem) && take(*it, "subject", m.subject, problem) &&
         take(*it, "body", m.body, problem) &&
         take(*it, "address_gap_seconds", m.limits.address_gap_seconds, problem) &&
         take(*it, "address_per_hour", m.limits.address_per_hour, problem) &&
         take(*it, "ip_per_hour", m.limits.ip_per_hour, problem);
    if (!ok) return false;
  }
  // Relative folders in a configuration document are relative to that document.
  for (auto* p : {&c.content_dir, &c.package_dir, &c.mail.outbox})
    if (!p->empty() && p->is_relative()) *p = base / *p;
  return true;
}

}  // namespace

std::string server_config::script_prefix() const {
  // "https://host:port/a/b/" -> "/a/b/"
  std::string_view rest = base_address;
  // The scheme goes first, or its own "//" would be taken for the start of the path.
  if (const auto scheme = rest.find("://"); scheme != std::string_view::npos)
    rest.remove_prefix(scheme + 3);
  const auto slash = rest.find('/');
  std::string path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  // The HTTP front relies on the closing slash: it matches the prefix whole and drops its last
  // character to recognise the bare folder. "/game" becomes "/game/", and an address without a
  // path gives "/".
  if (path.back() != '/') path += '/';
  return path;
}

std::optional<server_config> load_config(const std::filesystem::path& content_dir,
                                         const std::optional<std::filesystem::path>& config_file,
                                         std::string& problem) {
  server_config c;
  c.content_dir = content_dir;
  const auto settings_path = content_dir / "settings.json";
  if (std::filesystem::exists(settings_path)) {
    const auto doc = read_json_file(settings_path, problem);
    if (!doc) return std::nullopt;
    if (const auto it = doc->find("server"); it != doc->end() && it->is_object()) {
      // The shared file names only shared values; folders in it are not the server's to take.
      server_config shared = c;
      // apply works on a copy, and only the members listed below it are taken over. A new setting
      // shared with the game must be added to that list, or its value in settings.json has no
      // effect.
      if (!apply(*it, shared, content_dir, problem)) return std::nullopt;
      c.base_address = shared.base_address;
      c.site_address = shared.site_address;
      c.client_key = shared.client_key;
      c.service_key = shared.service_key;
      c.log_api_key = shared.log_api_key;
      c.missions_api_key = shared.missions_api_key;
      c.package_name = shared.package_name;
    }
  }
  if (config_file) {
    const auto doc = read_json_file(*config_file, problem);
    if (!doc) return std::nullopt;
    // The path is made absolute before its folder is taken: "conf/s.json" started from /srv gives
    // the base /srv/conf, so an outbox named "mails" becomes /srv/conf/mails.
    if (!apply(*doc, c, std::filesystem::absolute(*config_file).parent_path(), problem))
      return std::nullopt;
  }
  // Checked after both layers, since either document may supply the key.
  if (c.client_key.empty()) {
    problem = "no client key is configured (\"client_key\")";
    return std::nullopt;
  }
  if (c.leaderboard_size == 0) c.leaderboard_size = 10;
  // The HTTP front sizes its thread pool with this number, and a pool of none would answer
  // nothing.
  if (c.threads == 0) c.threads = 1;
  return c;
}

std::filesystem::path default_database_path() {
  std::filesystem::path dir;
  // A variable that is set but empty counts as unset. Only the path is built here; no folder is
  // created.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    dir = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    dir = std::filesystem::path(home) / ".local" / "share";
  } else {
    dir = ".";
  }
  return dir / "separ-server" / "separ.db";
}

std::filesystem::path default_content_dir(const char* argv0) {
  if (const char* env = std::getenv("SEPAR_CONTENT_DIR"); env && *env) return env;
  std::error_code ec;
  // The link gives the program's real place even when it was started through PATH. If it cannot be
  // read, argv0 is tried, and a successful absolute() clears `ec`, so the check below still runs.
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec && argv0) self = std::filesystem::absolute(argv0, ec);
  if (!ec) {
    // Two steps up from the program: /usr/bin/x looks in /usr/share/separ/content. The manifest
    // must exist there, so a program run from a build folder falls through to the default below.
    const auto installed = self.parent_path().parent_path() / "share" / "separ" / "content";
    if (std::filesystem::exists(installed / "server" / "manifest.json")) return installed;
  }
#ifdef SEPAR_SOURCE_CONTENT_DIR
  return SEPAR_SOURCE_CONTENT_DIR;
#else
  return "content";
#endif
}

std::optional<listen_address> parse_listen(const std::string& text) {
  // The last colon separates the port, because an IPv6 host has colons of its own: "[::1]:8480"
  // gives the host "::1" and port 8480. An empty host, as in ":8480", is refused.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  std::string host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const auto port = protocol::parse_int32(std::string_view(text).substr(colon + 1));
  // Port 0 is let through on purpose: http_front::bind takes it as a request for a free port.
  if (!port || *port < 0 || *port > 65535) return std::nullopt;
  return listen_address{host, *port};
}

bool is_loopback_host(const std::string& host) {
  // Compares text and looks no name up. "::1" is expected without brackets, the way parse_listen
  // returns it.
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

}  // namespace separ::server
