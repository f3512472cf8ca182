#pragma once
// Form encoding as the game's requests use it: "+" is a blank, "%XX" a byte in hexadecimal of
// either case, and the decoded bytes must be UTF-8. The client writes queries and POST bodies
// with it and the server reads them back with it, so the two can never disagree on a byte.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace separ::protocol {

// The decoded value, or nothing when an escape is cut short or not hexadecimal, or when the
// bytes are not valid UTF-8 or hold a NUL.
std::optional<std::string> form_decode(std::string_view encoded);

// Each byte of the value is kept when it is an ASCII letter or digit or one of - _ . * ( ) ~;
// a blank becomes "+"; every other byte becomes "%" and two upper-case hexadecimal digits.
// The value's bytes are taken as they are: UTF-8 text travels byte by byte.
std::string form_encode(std::string_view value);

// Name/value pairs in the order they are sent. A name may appear more than once.
using form_fields = std::vector<std::pair<std::string, std::string>>;

// Adds "name=value" to a query or form body, name and value form-encoded, after an "&" unless
// `out` is still empty.
void append_form_field(std::string& out, std::string_view name, std::string_view value);

// "name=value&name=value", names and values form-encoded: the body of a POST of form fields
// and, equally, a query.
std::string form_body(const form_fields& fields);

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
  const form_fields& items() const { return items_; }
  void add(std::string name, std::string value) {
    items_.emplace_back(std::move(name), std::move(value));
  }

 private:
  form_fields items_;
};

// Splits "a=1&b=2" (a leading "?" or "&" and empty segments are allowed, a segment without "="
// is a name with an empty value); nothing when a name or value does not decode.
std::optional<form_params> parse_query(std::string_view query);

}  // namespace separ::protocol
