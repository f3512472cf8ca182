#pragma once
// The data package files: which names may be asked for, and how a download request with or
// without a byte range is answered. Pure functions, so the rules are tested and fuzzed without
// a socket; the HTTP front only carries them out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace separ::server {

// "main." + version code + "." + package id + ".obb", the package id being dot-separated
// segments of letters, digits and "_" that start with a letter. Nothing else can name a file,
// so no path separator, "..", or decoded escape ever reaches the file system.
bool is_package_file_name(std::string_view name);
// An application's package id: dot-separated segments as above.
bool is_package_id(std::string_view id);

// One "bytes=" range. first only: "N-". suffix: "-N" (the last N bytes).
struct byte_range {
  uint64_t first = 0;
  std::optional<uint64_t> last;
  bool suffix = false;
};
enum class range_kind { single, multiple, invalid };
struct parsed_range {
  range_kind kind = range_kind::invalid;
  byte_range range;  // kind single only
};
parsed_range parse_range_header(std::string_view header);

// A strong validator: published files never change in place (a new content is a new version
// code and so a new file), and a file replaced anyway gets another tag from its size and time.
std::string package_etag(uint64_t size, int64_t mtime_ns);

struct package_plan {
  int status = 200;  // 200 whole file, 206 one range, 416 nothing
  uint64_t offset = 0;
  uint64_t length = 0;        // the Content-Length
  std::string content_range;  // empty for 200
};
// An invalid or multi-range header is ignored (the whole file); an If-Range that is not this
// file's tag means the client's part is of another file, so it gets the whole one.
package_plan plan_package_reply(uint64_t size, std::string_view etag, std::optional<std::string_view> range,
                                std::optional<std::string_view> if_range);

}  // namespace separ::server
