#pragma once
// Text as it travels in a query or a form body: form encoding of values, the body of a POST of
// form fields, and the UTF-8 check a reply text must pass.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// Each byte of the value is kept when it is an ASCII letter or digit or one of - _ . * ( ) ~;
// a blank becomes "+"; every other byte becomes "%" and two upper-case hexadecimal digits.
// The value's bytes are taken as they are: UTF-8 text travels byte by byte.
std::string form_encode(std::string_view value);

// Name/value pairs in the order they are sent. A name may appear more than once.
using form_fields = std::vector<std::pair<std::string, std::string>>;

// "name=value&name=value", names and values form-encoded: the body of a POST of form fields
// and, equally, a query.
std::string form_body(const form_fields& fields);

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF, no cut sequence.
bool valid_utf8(std::string_view bytes);

}  // namespace engine
