#include "game/menu/missile_shop.hpp"

#include "game/data/slot_map.hpp"
#include "game/data/profile_keys.hpp"

namespace game {

namespace {
constexpr const char* text_not_enough_money = "پول شما کافی نیست";
}

bool chk_lock_missile(const engine::pref_store& prefs, const strct_missile_details& m) {
  if (prefs.get_int(keys::allslot) == 1) return false;
  return prefs.get_int(keys::all_diamonds) < m.nm_diamond_need;
}

buy_result buy_with_money(const profile& p, const strct_missile_details& m) {
  buy_result r;
  if (m.must_externalbuy) {
    r.outcome = buy_outcome::not_for_money;
    return r;
  }
  const std::string count_key = keys::with_suffix(m.uniq_key, keys::suffix_count);
  if (p.prefs.get_int(keys::money) < m.nm_money_need) {
    r.outcome = buy_outcome::not_enough_money;
    r.message = text_not_enough_money;
    return r;
  }
  r.old_count = p.prefs.get_int(count_key);
  const std::string give_key = keys::with_suffix(m.uniq_key, keys::suffix_give_count);
  if (!safe_calculator::is_secure(p, give_key)) return r;
  if (!safe_calculator::reduce_safe_score(p, m.nm_money_need)) return r;
  // Money taken and stock refused can only be a failed stock check, which has raised the ban.
  if (!safe_calculator::add_safe_missile(p, count_key, p.prefs.get_int(give_key))) return r;
  r.new_count = p.prefs.get_int(count_key);
  r.outcome = buy_outcome::bought;
  r.message = "از <color=#9F0610>" + std::to_string(r.old_count) + "</color><color=#FFFFFF>  به  </color><color=#105B00>" +
              std::to_string(r.new_count) + "</color>\n" + std::to_string(m.give_count_missile) + " " + m.displayname +
              " اضافه شد";
  return r;
}

void set_first_item(engine::pref_store& prefs) {
  prefs.set_string(keys::all_slot_item, hud::write_slot_map(hud::first_slot_layout()));
}

}  // namespace game
