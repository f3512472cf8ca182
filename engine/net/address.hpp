#pragma once
// What may be sent where, and what of an address may be written down.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// "localhost", a dotted IPv4 literal in 127.0.0.0/8, or "[::1]" (as a URL writes it) or "::1".
// Anything else, including other spellings of those addresses, is not loopback: a plain-HTTP
// request goes out only when this says yes.
bool is_loopback_host(std::string_view host);

// The address with the values of the named query parameters replaced by "***" (names compared
// without regard to case), any user name and password removed and the fragment dropped: what
// the logs may show of it.
std::string redact_url(std::string_view url, const std::vector<std::string>& secret_names);

}  // namespace engine
