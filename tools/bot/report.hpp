#pragma once
// The balance table: one row per level over every seed's tries.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tools/bot/campaign.hpp"

namespace bot {

nlohmann::json to_json(const attempt_result& r);
attempt_result from_json(const nlohmann::json& j);

// A Markdown table with a row per level from `first` to `last` and a closing summary. A level
// passes when some seed won it with at least one star (the closing level: its stars written).
// The runs played with the first of `hands` fill the table; each further hand adds its first-try
// wins and stars beside them.
std::string balance_table(const std::vector<attempt_result>& runs, int first, int last, int seeds,
                          const std::vector<std::string>& hands = {"none"});

// The levels that no seed passed.
std::vector<int> failed_levels(const std::vector<attempt_result>& runs, int first, int last);

}  // namespace bot
