#pragma once
// UTF-8 <-> UTF-32 conversion for the text layer. Broken input never throws: each byte that
// does not start a valid sequence becomes U+FFFD, so a bad string still shows where it broke.
#include <string>
#include <string_view>

namespace engine {

std::u32string utf8_to_utf32(std::string_view utf8);
std::string utf32_to_utf8(std::u32string_view text);
void append_utf8(std::string& out, char32_t c);

}  // namespace engine
