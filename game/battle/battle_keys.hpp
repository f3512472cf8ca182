#pragma once
// Settings keys the battle reads that the data layer's key table does not list yet (the
// settings screen owns them). Spelled here once until they move into game/data/profile_keys.hpp.
#include <string_view>

namespace game::keys {

inline constexpr std::string_view effect = "effect";
inline constexpr std::string_view quality = "quality";

}  // namespace game::keys
