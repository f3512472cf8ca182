#pragma once
// The fresh profile's defaults, written by the menu while the player has neither signed up
// nor chosen to play as a guest.
#include <functional>

#include "engine/prefs/pref_store.hpp"

namespace game {

// Stars 0, with their check strings, for levels 0 .. "lvlcanplay".
void set_diamonds(engine::pref_store& prefs);

// Writes the first-play defaults and flushes; then calls `set_txt_last_mission` (the menu's
// mission button refresh) when given. Missile stock is left alone: it comes with the
// catalogue. Returns the flush result.
bool setsettingforfirstplay(engine::pref_store& prefs,
                            const std::function<void()>& set_txt_last_mission = {});

}  // namespace game
