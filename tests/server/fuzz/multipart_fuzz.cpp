// libFuzzer target: the multipart form of an error report. No body may crash the parser, and
// what it accepts must be UTF-8 fields that survive being written out and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/multipart.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace separ::server;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The first line is the content type, the rest the body.
  const auto cut = text.find('\n');
  if (cut == std::string_view::npos) {
    (void)multipart_boundary(text);
    return 0;
  }
  const auto boundary = multipart_boundary(text.substr(0, cut));
  const auto body = text.substr(cut + 1);
  const auto parsed = parse_multipart(body, boundary ? *boundary : std::string("B"));
  if (!parsed) return 0;
  const std::string b = boundary ? *boundary : "B";
  std::string again;
  for (const auto& [name, value] : parsed->items()) {
    if (!separ::protocol::form_decode(separ::protocol::form_encode(value))) std::abort();
    // A value holding the delimiter cannot have been one part.
    if (value.find("\r\n--" + b) != std::string::npos) std::abort();
    // Names that a plain quoted form cannot carry are not written back.
    if (name.find_first_of("\\\";") != std::string::npos) continue;
    again += "--" + b + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
  }
  if (again.empty()) return 0;
  again += "--" + b + "--\r\n";
  const auto round = parse_multipart(again, b);
  if (!round) std::abort();
  return 0;
}
