#pragma once
// The check a reply must pass before the web system hands it over as text, and the words a
// failed transfer is reported in.
#include <string>
#include <string_view>

namespace engine {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF, no cut sequence.
bool valid_utf8(std::string_view bytes);

// libcurl's reason for a failed transfer without the times and byte counts it puts in ("after
// 3 ms", "after 1400 milliseconds with 0 bytes received"): they differ from run to run, and a
// replayed run must log the same words.
std::string without_timing(std::string_view reason);

}  // namespace engine
