/*
 * Holds the rules of the missile shop: whether a kind is still locked, what buying a pack does to
 * the profile, how long a figure's bar is, and the slot layout a new profile starts with. A
 * purchase passes a row of plain refusals, then the check strings, then the money and last the
 * stock; leaving early hands back a buy_result that already carries its outcome. No state is held
 * here between calls, so the profile's preferences are the one place a sale is recorded.
 */
#include "game/menu/missile_shop.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/data/profile_keys.hpp"
#include "game/data/slot_map.hpp"

namespace game {

const char* const text_not_for_money = "این موشک با پول فروخته نمی‌شود";

namespace {

constexpr const char* text_not_enough_money = "پول شما کافی نیست";
constexpr const char* text_not_received = "اطلاعات این موشک هنوز دریافت نشده است";
constexpr const char* text_bad_offer = "قیمت یا تعداد این بسته نامعتبر است";
constexpr const char* text_stock_full = "انبار این موشک پر است";

// A checked value whose value or check string was never written: checking it would ban.
bool never_written(const engine::pref_store& prefs, std::string_view key) {
  return !prefs.has_key(key) || !prefs.has_key(keys::hash_of(key));
}

// The counts stay 0 in a refusal, so a caller should read them only after a sale.
buy_result refusal(buy_outcome why, std::string message) {
  buy_result r;
  r.outcome = why;
  r.message = std::move(message);
  return r;
}

}  // namespace

// An "allslot" of 1 opens all kinds whatever the stars say. Otherwise reaching the requirement
// exactly is enough: with 30 needed, 29 stars are locked and 30 are open.
bool chk_lock_missile(const engine::pref_store& prefs, const strct_missile_details& m) {
  if (prefs.get_int(keys::allslot) == 1) return false;
  return prefs.get_int(keys::all_diamonds) < m.nm_diamond_need;
}

std::string lock_text(int32_t stars) { return std::to_string(stars) + " ستاره برای باز شدن این موشک لازم است"; }

buy_result buy_with_money(const profile& p, const strct_missile_details& m) {
  if (m.must_externalbuy) return refusal(buy_outcome::not_for_money, text_not_for_money);
  const std::string count_key = keys::with_suffix(m.uniq_key, keys::suffix_count);
  const std::string give_key = keys::with_suffix(m.uniq_key, keys::suffix_give_count);
  // Must come before the is_secure calls below: a kind whose keys were never written has no check
  // string to match, and checking it would raise a ban.
  if (never_written(p.prefs, give_key) || never_written(p.prefs, count_key))
    return refusal(buy_outcome::not_received, text_not_received);
  if (m.nm_money_need < 0 || m.give_count_missile <= 0) return refusal(buy_outcome::bad_offer, text_bad_offer);
  if (chk_lock_missile(p.prefs, m)) return refusal(buy_outcome::locked, lock_text(m.nm_diamond_need));
  if (p.prefs.get_int(keys::money) < m.nm_money_need)
    return refusal(buy_outcome::not_enough_money, text_not_enough_money);
  // The pack added is the profile's number; the record's give_count_missile was merely tested for
  // being positive.
  const int32_t pack = p.prefs.get_int(give_key);
  if (pack <= 0) return refusal(buy_outcome::bad_offer, text_bad_offer);
  const int32_t old_count = p.prefs.get_int(count_key);
  // Added in 64 bits, since the sum could overflow int32_t before it was compared: 2147483000 in
  // stock plus a pack of 1000 is 2147484000, above the limit of 2147483647.
  if (int64_t(old_count) + pack > std::numeric_limits<int32_t>::max())
    return refusal(buy_outcome::stock_full, text_stock_full);

  // Starts out as `refused` with an empty message, which is what the bare returns below report.
  buy_result r;
  r.old_count = old_count;
  // Both checks before the money goes: a failed one bans, and must not have charged the player.
  if (!safe_calculator::is_secure(p, give_key) || !safe_calculator::is_secure(p, count_key)) return r;
  // A price of 0 skips the deduction and goes straight to the stock.
  if (m.nm_money_need > 0 && !safe_calculator::reduce_safe_score(p, m.nm_money_need)) return r;
  if (!safe_calculator::add_safe_missile(p, count_key, pack)) return r;
  r.new_count = p.prefs.get_int(count_key);
  r.outcome = buy_outcome::bought;
  r.message = "از <color=#9F0610>" + std::to_string(r.old_count) +
              "</color><color=#FFFFFF>  به  </color><color=#105B00>" + std::to_string(r.new_count) + "</color>\n" +
              std::to_string(pack) + " " + m.displayname + " اضافه شد";
  return r;
}

float bar_fill(float value, float maximum, std::span<const strct_missile_details> records,
               float strct_missile_details::*figure) {
  float divisor = maximum > 0 ? maximum : 0.f;
  if (divisor == 0)
    for (const auto& r : records) divisor = std::max(divisor, r.*figure);
  // No records, or none with a figure above 0, leaves the divisor at 0. The finite test is needed
  // because clamp would let a NaN through.
  if (!(divisor > 0) || !std::isfinite(value)) return 0.f;
  return std::clamp(value / divisor, 0.f, 1.f);
}

void set_first_item(engine::pref_store& prefs) {
  prefs.set_string(keys::all_slot_item, hud::write_slot_map(hud::first_slot_layout()));
}

}  // namespace game
