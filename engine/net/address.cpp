/*
 * Decides whether a host is loopback by its text alone, without a name lookup, and rewrites an
 * address into a form fit for the logs. Both work on views of the caller's text, and share iequal
 * for comparing names regardless of case.
 */
#include "engine/net/address.hpp"

#include <algorithm>
#include <cctype>

namespace engine {
namespace {

// The size check comes first because std::equal reads b for as long as a runs. The casts matter
// because std::tolower is undefined for negative char values.
bool iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Four decimal parts 0..255 without leading zeros; the first part out.
bool dotted_ipv4(std::string_view s, int& first) {
  int parts = 0;
  size_t i = 0;
  while (parts < 4) {
    size_t start = i;
    int value = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && i - start < 3)
      value = value * 10 + (s[i++] - '0');
    const size_t len = i - start;
    // A lone "0" passes but "07" does not. A fourth digit is left unread and then fails the dot or
    // end check.
    if (len == 0 || value > 255 || (len > 1 && s[start] == '0')) return false;
    if (parts == 0) first = value;
    ++parts;
    if (parts < 4) {
      if (i >= s.size() || s[i] != '.') return false;
      ++i;
    }
  }
  return i == s.size();
}

}  // namespace

bool is_loopback_host(std::string_view host) {
  if (iequal(host, "localhost")) return true;
  if (host == "[::1]" || host == "::1") return true;
  int first = -1;
  return dotted_ipv4(host, first) && first == 127;
}

std::string redact_url(std::string_view url, const std::vector<std::string>& secret_names) {
  std::string_view rest = url;
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);

  std::string out;
  if (const auto scheme = rest.find("://"); scheme != std::string_view::npos) {
    out.append(rest.substr(0, scheme + 3));
    rest.remove_prefix(scheme + 3);
    // npos is the largest value, so min picks whichever delimiter exists, or the whole rest if
    // neither does. An '@' later in the path or query is thus not taken for the end of a user
    // name.
    const auto end = std::min(rest.find('/'), rest.find('?'));
    const std::string_view authority = rest.substr(0, end);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  }
  const auto q = rest.find('?');
  out.append(rest.substr(0, q));
  if (q == std::string_view::npos) return out;

  out.push_back('?');
  std::string_view query = rest.substr(q + 1);
  bool first = true;
  while (true) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    if (!first) out.push_back('&');
    first = false;
    const auto eq = pair.find('=');
    const std::string_view name = pair.substr(0, eq);
    const bool secret = std::any_of(secret_names.begin(), secret_names.end(),
                                    [&](const std::string& s) { return iequal(s, name); });
    // With "key" listed, "key=1&a" becomes "key=***&a"; a name without '=' has no value to hide
    // and is copied as it is.
    if (secret && eq != std::string_view::npos) {
      out.append(name).append("=***");
    } else {
      out.append(pair);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return out;
}

}  // namespace engine
