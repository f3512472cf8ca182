#pragma once
// The missile shop's rules, apart from its panel: the star lock, buying a pack for money and the
// figures' bars. The menu's shop panel shows what these decide; the bot's campaign shops through
// them too, so the balance check spends money exactly as a player can.
#include <cstdint>
#include <span>
#include <string>

#include "game/data/missile_data.hpp"
#include "game/data/safe_calculator.hpp"

namespace game {

// True when the kind is locked by stars: "allslot" is not 1 and "all_diamonds" is below the
// kind's requirement.
bool chk_lock_missile(const engine::pref_store& prefs, const strct_missile_details& m);

// What the lock says: that `stars` stars are needed.
std::string lock_text(int32_t stars);
// What the shop says of a kind it does not sell for money.
extern const char* const text_not_for_money;

enum class buy_outcome {
  bought,
  not_enough_money,
  not_for_money,
  not_received,  // the catalogue never wrote the kind's pack and stock
  bad_offer,     // a negative price, or a pack of nothing
  locked,        // not yet unlocked by stars
  stock_full,    // the pack would not fit the stock's range
  refused,       // a check string failed: the ban has been raised
};

struct buy_result {
  buy_outcome outcome = buy_outcome::refused;
  int32_t old_count = 0, new_count = 0;
  std::string message;  // the reward panel's text, or the alert's (empty after a ban)
};

// Buys one pack of `m` for money. The pack size comes from the profile's checked
// "<id>_give_count" and the price from the record, as the shop card shows it. Everything that
// can be refused without a check (no pack or stock ever written, a bad price or pack, the star
// lock, too little money, a full stock) is refused before any check string is read, so that
// only a real mismatch raises the ban (through `p`). A tampered pack size or stock raises it and
// buys nothing; no money is taken unless the pack is added. Nothing is flushed here.
buy_result buy_with_money(const profile& p, const strct_missile_details& m);

// A figure's bar, 0 to 1: `value` over the catalogue's `maximum`, or, while that maximum is 0
// or less (no catalogue yet, or an empty one), over the largest `figure` among `records`.
float bar_fill(float value, float maximum, std::span<const strct_missile_details> records,
               float strct_missile_details::*figure);

// "all_slot_item" := the first layout (the first kind in slot 0, the rest empty).
void set_first_item(engine::pref_store& prefs);

}  // namespace game
