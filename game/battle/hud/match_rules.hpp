#pragma once
// What the end of a match writes into the profile: the unlock, the money, the mission
// counters, the stars by mode and the missile kinds a new star total announces. No scene here,
// so the rules are tested on a plain profile.
#include <cstdint>
#include <vector>

#include "game/data/level_design.hpp"
#include "game/data/missile_data.hpp"
#include "game/data/safe_calculator.hpp"

namespace game::hud {

// The figures of the finished match the stars are judged by.
struct match_figures {
  int32_t enemycount = 0;     // crossings still allowed
  int32_t maxenemycount = 0;  // crossings the level allows
  int32_t time = 0;           // seconds left on the timer
  int32_t time_start = 0;     // the level's seconds
};

// The win's bookkeeping before the jingle: unlocks the next level when `lvl` is the highest
// open one, keeps the best match money, counts the win and pays the match money (both only
// while "tmpmoney" carries a valid check string).
void pay_win(const profile& p, int32_t lvl);

// Raises the stars of `lvl` by the mode's rule and counts a three-star win where the rule
// says; never lowers them.
void award_stars(const profile& p, int32_t lvl, lvl_design::chalesh_mode mode, const match_figures& f);

// The stars the win panel shows: the level's stored stars held to 0..3.
int32_t shown_stars(const engine::pref_store& prefs, int32_t lvl);

// The loss's bookkeeping: both winning streaks end, the match money is paid.
void record_loss(const profile& p);

// The kinds (indices into `items`) the star total has unlocked since the last check, those
// needing more than the total then and at most the total now, and the check moved on to the
// current total (flushed). Nothing with "allslot" 1 or when the total has not grown.
std::vector<size_t> take_new_items(const profile& p, const std::vector<strct_missile_details>& items);

}  // namespace game::hud
