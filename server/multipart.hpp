#pragma once
// multipart/form-data bodies, for the error reports: the fields by name, in order. Files are
// not taken: a part with a file name makes the whole body malformed.
#include <optional>
#include <string_view>

#include "protocol/form.hpp"

namespace separ::server {

// The boundary of a "multipart/form-data; boundary=…" content type; nothing for any other.
std::optional<std::string> multipart_boundary(std::string_view content_type);

// Nothing when the body is not well formed, a part is not form-data with a name, or a name or
// value is not UTF-8 or holds a NUL (as the form decoder refuses).
std::optional<protocol::form_params> parse_multipart(std::string_view body, std::string_view boundary);

}  // namespace separ::server
