/*
 * Writes a fresh profile's progress into the preference store as secure integers.
 * setsettingforfirstplay stores lvlcanplay before it calls set_diamonds, which reads that key back
 * to bound its loop. The flush comes after the last write, and the callback runs after it whatever
 * its result.
 */
#include "game/data/first_play.hpp"

#include <limits>

#include "game/data/profile_keys.hpp"
#include "game/data/safe_calculator.hpp"

namespace game {

void set_diamonds(engine::pref_store& prefs) {
  const int32_t last = prefs.get_int(keys::lvlcanplay);
  for (int32_t n = 0; n <= last; ++n) {
    safe_calculator::SetSecureInt(prefs, keys::level_stars(n), 0);
    // Stops before ++n can overflow when last is the largest int32_t, where n <= last would never
    // turn false.
    if (n == std::numeric_limits<int32_t>::max()) break;
  }
}

bool setsettingforfirstplay(engine::pref_store& prefs,
                            const std::function<void()>& set_txt_last_mission) {
  using S = safe_calculator;
  S::SetSecureInt(prefs, keys::firstplay, 1);
  S::SetSecureInt(prefs, keys::lvlcanplay, 0);
  S::SetSecureInt(prefs, keys::money, 0);
  S::SetSecureInt(prefs, keys::tmpmoney, 0);
  S::SetSecureInt(prefs, keys::money_in_match, 0);
  S::SetSecureInt(prefs, keys::win_count, 0);
  S::SetSecureInt(prefs, keys::win_count_without_loose, 0);
  S::SetSecureInt(prefs, keys::win_count_with_3_diamond, 0);
  S::SetSecureInt(prefs, keys::win_count_with_3_diamond_without_loose, 0);
  set_diamonds(prefs);
  S::SetSecureInt(prefs, keys::all_diamonds, 0);
  S::SetSecureInt(prefs, keys::kharidslot, 0);
  S::SetSecureInt(prefs, keys::easy, 0);
  prefs.set_int(keys::myselectedlvl, prefs.get_int(keys::lvlcanplay));
  const bool flushed = prefs.flush();
  if (set_txt_last_mission) set_txt_last_mission();
  return flushed;
}

}  // namespace game
