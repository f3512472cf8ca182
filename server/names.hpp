#pragma once
// The one spelling of a user name or display name that storage sees, so that "Ali@X.com " and
// "ali@x.com" are one account and an Arabic-keyboard name matches its Persian twin.
#include <cstddef>
#include <string>
#include <string_view>

namespace separ::server {

// At most max_chars code points, cut on a code point boundary (the input is valid UTF-8).
std::string truncate_utf8(std::string_view s, size_t max_chars);
std::string_view trim_blanks(std::string_view s);

// Trimmed; an e-mail address (anything with "@") in lower case; cut to max_chars. A device id
// passes through apart from the trim and the cut.
std::string normalise_username(std::string_view name, size_t max_chars);

// Trimmed; Arabic yeh and kaf folded to their Persian forms; cut to max_chars.
std::string normalise_displayname(std::string_view name, size_t max_chars);

// Equal texts in time that depends only on the lengths, so a key cannot be guessed byte by byte.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace separ::server
