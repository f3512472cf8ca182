/*
 * Applies the result of a match to the profile: pay_win and award_stars record a win, record_loss
 * a defeat. shown_stars reads the stored stars back for display, and take_new_items compares two
 * stored star totals, so it finds new kinds only once the grown total has been stored.
 */
#include "game/battle/hud/match_rules.hpp"

#include <algorithm>

#include "game/data/profile_keys.hpp"

namespace game::hud {

namespace {

using sc = safe_calculator;

// The checked change works on any secure integer; the missile operation is its plain form.
void add_one(const profile& p, std::string_view key) { sc::add_safe_missile(p, key, 1); }

void count_three_stars(const profile& p) {
  add_one(p, keys::win_count_with_3_diamond);
  add_one(p, keys::win_count_with_3_diamond_without_loose);
}

// Writes only when the new number is higher, so replaying a level with a poorer result leaves its
// stars as they were.
void raise_stars(const profile& p, int32_t lvl, int32_t to) {
  const std::string key = keys::level_stars(lvl);
  if (p.prefs.get_int(key) < to) sc::set_safe_secure_value(p, key, to);
}

void commander_stars(const profile& p, int32_t lvl, const match_figures& f) {
  // Whole-number division: with 100 seconds a third is 33, so 66 or more left gives three stars,
  // 33 to 65 two, and less one.
  const int32_t third = f.time_start / 3;
  if (f.time >= 2 * third) {
    raise_stars(p, lvl, 3);
    count_three_stars(p);
  } else if (f.time >= third) {
    raise_stars(p, lvl, 2);
  } else {
    raise_stars(p, lvl, 1);
  }
}

// Three less one per crossing of this match.
void set_diamond(const profile& p, int32_t lvl, const match_figures& f) {
  // With 10 crossings allowed and 9 still left, s is 2. From the third crossing on s is 0 or less
  // and nothing is written.
  const int32_t s = f.enemycount - f.maxenemycount + 3;
  if (s > 0) raise_stars(p, lvl, s);
  if (f.enemycount == f.maxenemycount) count_three_stars(p);
}

}  // namespace

void pay_win(const profile& p, int32_t lvl) {
  auto& prefs = p.prefs;
  // Only a win on the highest open level opens another; replaying an earlier one leaves the
  // progress alone.
  if (lvl == prefs.get_int(keys::lvlcanplay)) sc::set_safe_secure_value(p, keys::lvlcanplay, lvl + 1);
  const int32_t match_money = prefs.get_int(keys::tmpmoney);
  if (prefs.get_int(keys::money_in_match) < match_money && sc::is_secure(p, keys::tmpmoney))
    sc::set_safe_secure_value(p, keys::money_in_match, match_money);
  add_one(p, keys::win_count);
  add_one(p, keys::win_count_without_loose);
  if (sc::is_secure(p, keys::tmpmoney)) sc::add_safe_score(p, match_money);
}

void award_stars(const profile& p, int32_t lvl, lvl_design::chalesh_mode mode, const match_figures& f) {
  using cm = lvl_design::chalesh_mode;
  if (mode == cm::commonder) {
    commander_stars(p, lvl, f);
  } else if (mode == cm::score) {
    sc::set_safe_secure_value(p, keys::level_stars(lvl), 3);
    count_three_stars(p);
  } else {
    set_diamond(p, lvl, f);
  }
}

int32_t shown_stars(const engine::pref_store& prefs, int32_t lvl) {
  return std::clamp(prefs.get_int(keys::level_stars(lvl)), 0, 3);
}

void record_loss(const profile& p) {
  sc::set_safe_secure_value(p, keys::win_count_without_loose, 0);
  sc::set_safe_secure_value(p, keys::win_count_with_3_diamond_without_loose, 0);
  // A loss pays too; only the money's own check guards it.
  sc::add_safe_score(p, p.prefs.get_int(keys::tmpmoney));
}

std::vector<size_t> take_new_items(const profile& p, const std::vector<strct_missile_details>& items) {
  auto& prefs = p.prefs;
  const int32_t before = prefs.get_int(keys::tmp_all_diamonds);
  const int32_t now = prefs.get_int(keys::all_diamonds);
  // Returning here leaves the remembered total untouched, so with "allslot" at 1 it does not move
  // on.
  if (prefs.get_int(keys::allslot) == 1 || before >= now) return {};
  std::vector<size_t> out;
  // A need of exactly the old total was already met by it: those kinds were open before.
  for (size_t i = 0; i < items.size(); ++i)
    if (before < items[i].nm_diamond_need && items[i].nm_diamond_need <= now) out.push_back(i);
  // Remembering the new total makes each kind announced once. Going from 10 to 14 stars reports
  // needs of 11 to 14; the next call sees 14 on both sides and returns nothing.
  prefs.set_int(keys::tmp_all_diamonds, now);
  p.flush();
  return out;
}

}  // namespace game::hud
