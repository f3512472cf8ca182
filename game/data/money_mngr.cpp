/*
 * Caches the stored match money and shows it as text when connected.
 */
#include "game/data/money_mngr.hpp"

#include "game/data/profile_keys.hpp"

namespace game {

void money_mngr::updatetxt(const engine::pref_store& prefs) {
  money = prefs.get_int(keys::tmpmoney);
  if (txt_money) txt_money(std::to_string(money));
}

}  // namespace game
