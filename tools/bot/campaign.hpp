#pragma once
// A player's way through the levels, played by the bot: a fresh profile receives the default
// catalogues as a first start would, then each level is played in order, lost levels are tried
// again, and between levels the bot shops for missiles with the money it has earned, through the
// shop's own rules. So every level is met with exactly the missiles a player could have by then.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/bot/handicap.hpp"

namespace bot {

struct attempt_result {
  int level = 0;
  int seed = 0;
  int attempt = 0;      // 1 for the first try
  int mode = 0;
  bool won = false;     // a victory level counts as won when its stars are written and it is left
  bool ended = false;   // false: the run hit its time limit with no verdict
  int stars = 0;        // the level's stars in the profile afterwards
  int crossings = 0;    // crossings the border counter used up (destroyed ambulances and, in the
                        // hunt, unmarked units count too)
  int money = 0;        // match money
  int missiles = 0;     // missiles launched
  int shots = 0;        // releases
  double time_left = 0; // on the match timer at the end
  double game_seconds = 0;
  double wall_seconds = 0;
  int all_stars = 0;    // the star total after the level
  int bank = 0;         // the player's money after the level and the shopping before the next
  std::string handicap = "none";  // the hand it was played with
};

struct campaign_options {
  int first_level = 0, last_level = 59;
  int seed = 1;
  int attempts = 3;   // tries per level before the campaign moves on regardless
  bot::handicap handicap;  // the hand the bot plays with; its misses are drawn from each try's seed
  std::filesystem::path work_dir;  // the campaign's profile lives here
  std::filesystem::path events_dir;  // when set, each try's event log goes there
  std::function<void(const attempt_result&)> on_attempt;
};

// Plays levels 0 .. last_level (the ones before first_level too, unreported, since they earn
// what the later ones are met with). False when the content or the profile cannot be used.
bool run_campaign(const campaign_options& o, std::string& error);

}  // namespace bot
