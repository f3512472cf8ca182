#include "engine/ui/graphics.hpp"

#include "engine/text/rich_text.hpp"
#include "engine/text/utf8.hpp"

namespace engine {

// Parses the markup and keeps just the resulting text, without its runs.
std::string ui_text::logical_text() const { return utf32_to_utf8(parse_rich_text(text, {}).text); }

}  // namespace engine
