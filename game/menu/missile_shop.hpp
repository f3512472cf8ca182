#pragma once
// The missile shop's rules, apart from its panel: the star lock and buying a pack for money.
// The menu's shop panel shows what these decide; the bot's campaign shops through them too, so
// the balance check spends money exactly as a player can.
#include <string>

#include "game/data/missile_data.hpp"
#include "game/data/safe_calculator.hpp"

namespace game {

// True when the kind is locked by stars: "allslot" is not 1 and "all_diamonds" is below the
// kind's requirement.
bool chk_lock_missile(const engine::pref_store& prefs, const strct_missile_details& m);

enum class buy_outcome { bought, not_enough_money, not_for_money, refused };

struct buy_result {
  buy_outcome outcome = buy_outcome::refused;
  int32_t old_count = 0, new_count = 0;
  std::string message;  // the reward panel's text, or the alert's
};

// Buys one pack of `m` for money. The pack size comes from the profile's checked
// "<id>_give_count" and the price from the record, as the shop card shows it. A tampered pack
// size raises the ban (through `p`) and buys nothing. The stock lock is the card's business:
// buying does not test it. Nothing is flushed here.
buy_result buy_with_money(const profile& p, const strct_missile_details& m);

// "all_slot_item" := the first layout (the first kind in slot 0, the rest empty).
void set_first_item(engine::pref_store& prefs);

}  // namespace game
