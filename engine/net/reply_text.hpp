#pragma once
// The check a reply must pass before the web system hands it over as text.
#include <string_view>

namespace engine {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF, no cut sequence.
bool valid_utf8(std::string_view bytes);

}  // namespace engine
