#pragma once
// Checked ("secure") profile values: a value under its key and, under key + "_hash", the MD5
// digest of its decimal text. Every change of money, stock and stars goes through here; a
// mismatch marks the profile banned and returns to the start-up scene.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/prefs/pref_store.hpp"
#include "game/data/profile_keys.hpp"

namespace game {

// What a checked operation needs from the running game: the store, and a way back to the
// start-up scene for the ban (the scene loader belongs to the engine, not to the data layer).
struct profile {
  engine::pref_store& prefs;
  std::function<void()> load_start_scene;
  // How the running game writes the store, so that the write shows where its other writes do;
  // without it the store is flushed directly.
  std::function<bool()> write_store;

  bool flush() const { return write_store ? write_store() : prefs.flush(); }
};

class safe_calculator {
public:
  safe_calculator() = delete;

  static constexpr std::string_view value_fa_name = keys::suffix_fa_name;
  static constexpr std::string_view value_eng_name = keys::suffix_eng_name;
  static constexpr std::string_view value_count = keys::suffix_count;
  static constexpr std::string_view value_mustbuy = keys::suffix_mustbuy;
  static constexpr std::string_view value_first_count = keys::suffix_first_count;
  static constexpr std::string_view value_diamond_need = keys::suffix_diamond_need;
  static constexpr std::string_view value_money_need = keys::suffix_money_need;
  static constexpr std::string_view value_give_count = keys::suffix_give_count;
  static constexpr std::string_view value_power_need = keys::suffix_power_need;
  static constexpr std::string_view value_speed = keys::suffix_speed;
  static constexpr std::string_view value_damage = keys::suffix_damage;
  static constexpr std::string_view value_extera_damage = keys::suffix_extera_damage;
  static constexpr std::string_view value_radius = keys::suffix_radius;

  // 32 lower-case hex digits of the MD5 digest of the text's bytes.
  static std::string GenerateHash(std::string_view text);
  // The decimal text whose digest guards a float (shortest text that reads back the same).
  static std::string float_text(float value);

  // Value and check string, no flush: both reach storage in the same flush transaction.
  static void SetSecureInt(engine::pref_store& prefs, std::string_view key, int32_t value);
  static void SetSecurefloat(engine::pref_store& prefs, std::string_view key, float value);
  // Resets a missile's stock to its first-play stock.
  static void SetSecureIntfirst(engine::pref_store& prefs, std::string_view missile_id);

  // True when the check string matches; otherwise bans and returns false.
  static bool is_secure(const profile& p, std::string_view key);
  // Marks the profile banned, flushes that at once, and returns to the start-up scene.
  static void ban_action(const profile& p);
  static void set_safe_secure_value(const profile& p, std::string_view key, int32_t count);

  // Checked changes. Return true when the value was changed. A result outside the 32-bit range
  // leaves the value as it was and does not ban.
  static bool add_safe_missile(const profile& p, std::string_view full_key, int32_t count);
  static bool reduce_safe_missile(const profile& p, std::string_view full_key, int32_t count);
  static bool add_safe_score(const profile& p, int32_t count);
  static bool reduce_safe_score(const profile& p, int32_t count);
  static bool add_safe_tmpmoney(const profile& p, int32_t count);

  // Star total over levels 0 .. "lvlcanplay" into "all_diamonds"; flushes.
  static void calculate_all_diamonds(const profile& p);
  // {"0":s0,"1":s1,...} over the open levels, compact.
  static std::string get_lvl_diamonds(const engine::pref_store& prefs);

  static float find_range_with_range(float value, float old_min, float old_max, float new_min,
                                     float new_max);

private:
  static bool checked_change(const profile& p, std::string_view key, int64_t delta);
};

}  // namespace game
