#pragma once
// Form encoding as the game's requests use it: "+" is a blank, "%XX" a byte in hexadecimal of
// either case, and the decoded bytes must be UTF-8. Shared by the game client and the server,
// so it depends on nothing but the standard library.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace separ::protocol {

// The decoded value, or nothing when an escape is cut short or not hexadecimal, or when the
// bytes are not valid UTF-8 or hold a NUL.
std::optional<std::string> form_decode(std::string_view encoded);

// Letters, digits and - _ . * ( ) ~ stay; a blank becomes "+"; every other byte "%XX".
std::string form_encode(std::string_view value);

// The parameters of one query, in the order they came, with names and values decoded.
class form_params {
 public:
  // How a parameter was found.
  enum class lookup { absent, found, conflict };
  struct result {
    lookup state = lookup::absent;
    std::string_view value;
  };

  // A name given more than once is found only when every occurrence carries the same value;
  // differing values are a conflict, never a silent pick of one of them.
  result get(std::string_view name) const;
  // Every value given under the name, in order.
  std::vector<std::string_view> all(std::string_view name) const;
  bool has(std::string_view name) const { return get(name).state != lookup::absent; }
  const std::vector<std::pair<std::string, std::string>>& items() const { return items_; }
  void add(std::string name, std::string value) {
    items_.emplace_back(std::move(name), std::move(value));
  }

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};

// Splits "a=1&b=2" (a leading "?" or "&" and empty segments are allowed, a segment without "="
// is a name with an empty value); nothing when a name or value does not decode.
std::optional<form_params> parse_query(std::string_view query);

}  // namespace separ::protocol
