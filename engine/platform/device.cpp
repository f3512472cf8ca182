// Device facts and the game's version.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <random>

#include "engine/core/user_dirs.hpp"
#include "engine/platform/app_version.hpp"
#include "engine/platform/platform.hpp"

namespace engine::platform {

namespace fs = std::filesystem;

namespace {

constexpr size_t id_bytes = 16;  // 32 hex digits
constexpr size_t longest_fact = 100;

std::string random_id() {
  unsigned char bytes[id_bytes];
  size_t got = 0;
  while (got < id_bytes) {
    const ssize_t n = getrandom(bytes + got, id_bytes - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      break;
    }
  }
  if (got < id_bytes) {
    std::random_device rd;
    for (size_t i = got; i < id_bytes; ++i) bytes[i] = static_cast<unsigned char>(rd());
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    id += hex[b >> 4];
    id += hex[b & 15];
  }
  return id;
}

bool valid_id(std::string_view id) {
  if (id.size() != 2 * id_bytes) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// A small text file's first line, never through a link (a planted link must not make us read,
// or later replace, a file elsewhere).
std::optional<std::string> read_first_line(const fs::path& p, bool follow_links) {
  const int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW));
  if (fd < 0) return std::nullopt;
  char buf[256];
  std::string text;
  ssize_t n;
  while (text.size() < sizeof buf && (n = read(fd, buf, sizeof buf)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  if (const auto nl = text.find('\n'); nl != std::string::npos) text.resize(nl);
  return text;
}

// Control characters and surrounding blanks out: these facts go into requests and logs.
std::string clean_fact(std::string_view s) {
  std::string out;
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
  const auto first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  out = out.substr(first, out.find_last_not_of(' ') - first + 1);
  if (out.size() > longest_fact) out.resize(longest_fact);
  return out;
}

// Makes the missing folders of `dir` private to the user and keeps the last one so: it holds the
// profile and the device id.
void make_private_dir(const fs::path& dir) {
  fs::path made;
  for (const auto& part : dir) {
    made /= part;
    if (mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return;
  }
  struct stat st{};
  if (lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
      (st.st_mode & 077) != 0)
    chmod(dir.c_str(), st.st_mode & 0700);
}

// Writes `id` as `file` whole or not at all; when another process wrote one first, its id stands.
bool write_id(const fs::path& dir, const fs::path& file, const std::string& id, bool replace) {
  std::string tmp = (dir / ".device_id.XXXXXX").string();
  const int fd = mkstemp(tmp.data());  // mode 0600
  if (fd < 0) return false;
  const std::string line = id + "\n";
  bool ok = fchmod(fd, 0600) == 0 && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
            fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok) {
    // link() refuses an existing name, so of two first runs at once one id wins for both.
    const bool linked = !replace && (link(tmp.c_str(), file.c_str()) == 0 || errno == EEXIST);
    // A file system without links, or a damaged file to replace.
    if (!linked) ok = rename(tmp.c_str(), file.c_str()) == 0;
  }
  unlink(tmp.c_str());
  return ok;
}

std::string device_id(const fs::path& data_dir) {
  // An id that could not be kept still stays the same for the rest of the run.
  static std::mutex lock;
  static std::map<fs::path, std::string> unkept;
  const std::lock_guard guard(lock);
  const fs::path file = data_dir / "device_id";
  if (auto kept = read_first_line(file, false); kept && valid_id(*kept)) return *kept;
  if (auto it = unkept.find(data_dir); it != unkept.end()) return it->second;

  make_private_dir(data_dir);
  std::error_code ec;
  const bool replace = fs::symlink_status(file, ec).type() != fs::file_type::not_found;  // damaged, or a link
  const std::string fresh = random_id();
  if (write_id(data_dir, file, fresh, replace))
    if (auto kept = read_first_line(file, false); kept && valid_id(*kept)) return *kept;
  unkept.emplace(data_dir, fresh);
  return fresh;
}

}  // namespace

fs::path user_data_dir() { return engine::user_data_dir(); }

device_facts read_device_facts(const fs::path& data_dir) {
  device_facts f;
  f.id = device_id(data_dir);
  utsname u{};
  const bool named = uname(&u) == 0;
  if (auto product = read_first_line("/sys/devices/virtual/dmi/id/product_name", true))
    f.model = clean_fact(*product);
  if (f.model.empty() && named) f.model = clean_fact(u.machine);
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) {
    const unsigned long long mb = static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(page_size) >> 20;
    f.memory_mb = static_cast<int32_t>(std::min<unsigned long long>(mb, std::numeric_limits<int32_t>::max()));
  }
  if (named) f.os = clean_fact(std::string(u.sysname) + " " + u.release + " " + u.machine);
  return f;
}

std::string_view app_version() { return generated::app_version; }
int32_t app_version_code() { return generated::app_version_code; }

}  // namespace engine::platform
