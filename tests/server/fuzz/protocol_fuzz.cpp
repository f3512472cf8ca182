// libFuzzer target: the form decoder, the query splitter and the profile-string parser take
// whatever a client sends, so no input may crash them or break their round trips.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "protocol/form.hpp"
#include "protocol/profile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace separ::protocol;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto decoded = form_decode(text)) {
    if (form_decode(form_encode(*decoded)) != decoded) std::abort();
  }
  if (const auto q = parse_query(text)) {
    for (const auto& [name, value] : q->items()) (void)q->get(name);
    if (const auto p = parse_profile(*q, profile_limits{})) {
      // What the parser accepted must build a string it accepts again.
      if (!parse_profile_string(build_profile_string(*p), profile_limits{})) std::abort();
    }
  }
  (void)parse_star_map(text, profile_limits{});
  return 0;
}
