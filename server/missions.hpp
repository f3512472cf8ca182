#pragma once
// The daily mission and reward lists the game draws from. The game restores a day's missions by
// position and rewards by missile id and list position, so a list that breaks those rules
// breaks the players' saved days: they are checked before they are stored.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace separ::server {

struct mission_context {
  std::vector<std::string> missile_ids;  // in the game's missile list order
  std::vector<std::string> enemy_keys;
};

// The missile order of content/missiles.json and the enemy keys of content/enemies.json.
std::optional<mission_context> read_mission_context(const std::filesystem::path& content_dir, std::string& problem);

inline constexpr int mission_type_count = 7;  // 0 … 6
inline constexpr int mission_type_enemy = 5;
inline constexpr int mission_type_missile = 6;

// {"missions":[…]}: at least three, each uniq_number its position, missionType 0 … 6, a known
// enemy key for type 5 and a missile id for type 6, every member of its type. The problems.
std::vector<std::string> check_missions(std::string_view text, const mission_context& c);
// {"rewards":[…]}: at least one, each key_item a missile id, nm_item that id's position in
// the missile list, nm_count at least 1.
std::vector<std::string> check_rewards(std::string_view text, const mission_context& c);

}  // namespace separ::server
