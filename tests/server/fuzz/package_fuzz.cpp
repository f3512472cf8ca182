// libFuzzer target: the Range and If-Range headers and the package file name come from any
// client. No input may crash them, and every answer must stay inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "server/package.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace separ::server;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool named = is_package_file_name(text);
  if (named && (text.find('/') != std::string_view::npos || text.find('\\') != std::string_view::npos ||
                text.find("..") != std::string_view::npos || text.find('%') != std::string_view::npos))
    std::abort();
  // The first bytes pick a file size; the rest is the header, split once into Range / If-Range.
  uint64_t file = size ? data[0] * 977u : 0;
  const auto cut = text.find('\n');
  const auto range = text.substr(0, cut);
  const std::string tag = package_etag(file, 7);
  const std::optional<std::string_view> if_range =
      cut == std::string_view::npos ? std::nullopt : std::optional(text.substr(cut + 1));
  for (const uint64_t s : {file, uint64_t{0}, uint64_t{1}, ~uint64_t{0} >> 1}) {
    const auto p = plan_package_reply(s, tag, range, if_range);
    if (p.status == 200 && (p.offset != 0 || p.length != s)) std::abort();
    if (p.status == 206 && (p.length == 0 || p.offset + p.length > s || p.offset >= s)) std::abort();
    if (p.status == 416 && p.length != 0) std::abort();
    if (p.status != 200 && p.status != 206 && p.status != 416) std::abort();
  }
  (void)parse_range_header(text);
  return 0;
}
