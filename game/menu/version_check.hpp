#pragma once
// Whether the server offers a newer game than this one. Versions are dotted whole numbers
// ("1.4.2") compared field by field, a missing field reading 0, so that "2.10" is newer than
// "2.9" and "2.1" is the same as "2.1.0". Either side that is not such a text means no update:
// a server answering something odd must never nag a player to update.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace game {

// The fields of "2.10.3" (surrounding blanks allowed); nothing for "", "abc", "2.", ".2",
// "2..1", "-1", "+1", "2.1a" or a field too large for 32 bits.
std::optional<std::vector<uint32_t>> parse_dotted_version(std::string_view text);

// -1, 0 or 1 as `a` is older than, the same as or newer than `b`.
int compare_versions(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);

// True only when both read as versions and `offered` is newer than `own`.
bool update_available(std::string_view own, std::string_view offered);

}  // namespace game
