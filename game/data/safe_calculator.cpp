/*
 * Keeps profile numbers paired with a digest of their text. A checked change verifies the old
 * value, computes the new one in 64 bits, writes value and digest, then reads the value back; a
 * mismatch at either end leads to the ban. The plain setters only write and leave flushing to the
 * caller, while the ban and the star total flush themselves.
 */
#include "game/data/safe_calculator.hpp"

#include <openssl/evp.h>

#include <cassert>
#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>

namespace game {

std::string safe_calculator::GenerateHash(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr) != 1) {
    // A crypto library without MD5 (a FIPS-only build, say): no check string can be made.
    return {};
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string out(len * 2, '0');
  // The high half of each byte comes first: 0x3f becomes "3f", so 16 bytes fill 32 characters.
  for (unsigned int i = 0; i < len; ++i) {
    out[2 * i] = hex[digest[i] >> 4];
    out[2 * i + 1] = hex[digest[i] & 0x0f];
  }
  return out;
}

// to_chars ignores the locale, so the same float gives the same text everywhere: 10.0f becomes
// "10". It writes no terminator, so the end comes from res.ptr.
std::string safe_calculator::float_text(float value) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

void safe_calculator::SetSecureInt(engine::pref_store& prefs, std::string_view key, int32_t value) {
  prefs.set_int(key, value);
  prefs.set_string(keys::hash_of(key), GenerateHash(std::to_string(value)));
}

void safe_calculator::SetSecurefloat(engine::pref_store& prefs, std::string_view key, float value) {
  prefs.set_float(key, value);
  prefs.set_string(keys::hash_of(key), GenerateHash(float_text(value)));
}

// For "hoot" this reads "hoot_first_count" and writes "hoot_count" with its "hoot_count_hash".
void safe_calculator::SetSecureIntfirst(engine::pref_store& prefs, std::string_view missile_id) {
  const int32_t first = prefs.get_int(keys::with_suffix(missile_id, value_first_count));
  SetSecureInt(prefs, keys::missile_stock(missile_id), first);
}

// The profile is const, but its store is held by reference, so a mismatch can still write the ban.
// A false result doesn't prove a ban, since a missing digest returns false too.
bool safe_calculator::is_secure(const profile& p, std::string_view key) {
  const std::string expected = GenerateHash(std::to_string(p.prefs.get_int(key)));
  // No digest means this machine cannot check anything: refuse the change, but a failure of
  // our own is no reason to ban the player.
  if (expected.empty()) return false;
  if (p.prefs.get_string(keys::hash_of(key)) == expected) return true;
  ban_action(p);
  return false;
}

void safe_calculator::ban_action(const profile& p) {
  p.prefs.set_int(keys::ban, 1);
  // The scene change that follows may never return (a crash, a kill); the ban must already
  // be on disk by then.
  p.flush();
  // The callback may be empty, and it may also return, so callers must stop by themselves after a
  // ban.
  if (p.load_start_scene) p.load_start_scene();
}

// Overwrites without checking the old value, so a caller that cares must call is_secure first.
void safe_calculator::set_safe_secure_value(const profile& p, std::string_view key, int32_t count) {
  SetSecureInt(p.prefs, key, count);
  if (p.prefs.get_int(key) != count) ban_action(p);
}

bool safe_calculator::checked_change(const profile& p, std::string_view key, int64_t delta) {
  if (!is_secure(p, key)) return false;
  const int64_t before = p.prefs.get_int(key);
  // The sum of two 32-bit numbers fits in 64 bits, so 2147483647 + 1 is seen as out of range
  // instead of wrapping. Zero is no limit: 50 - 80 stores -30, so a caller must compare the
  // balance first.
  const int64_t after = before + delta;
  if (after < std::numeric_limits<int32_t>::min() || after > std::numeric_limits<int32_t>::max())
    return false;
  SetSecureInt(p.prefs, key, static_cast<int32_t>(after));
  if (p.prefs.get_int(key) != after) {
    ban_action(p);
    return false;
  }
  return true;
}

bool safe_calculator::add_safe_missile(const profile& p, std::string_view full_key, int32_t count) {
  return checked_change(p, full_key, count);
}
bool safe_calculator::reduce_safe_missile(const profile& p, std::string_view full_key,
                                          int32_t count) {
  // Widened before the negation, because the smallest 32-bit value has no positive counterpart in
  // 32 bits.
  return checked_change(p, full_key, -static_cast<int64_t>(count));
}
bool safe_calculator::add_safe_score(const profile& p, int32_t count) {
  return checked_change(p, keys::money, count);
}
bool safe_calculator::reduce_safe_score(const profile& p, int32_t count) {
  return checked_change(p, keys::money, -static_cast<int64_t>(count));
}
bool safe_calculator::add_safe_tmpmoney(const profile& p, int32_t count) {
  return checked_change(p, keys::tmpmoney, count);
}

// The old total must pass its check before it is reset. Each running sum is then stored: stars 3,
// 2, 1 on levels 0 to 2 store 0, 3, 5, 6. A negative last level leaves 0.
void safe_calculator::calculate_all_diamonds(const profile& p) {
  if (!is_secure(p, keys::all_diamonds)) return;
  set_safe_secure_value(p, keys::all_diamonds, 0);
  const int32_t last = p.prefs.get_int(keys::lvlcanplay);
  int64_t total = 0;
  for (int32_t n = 0; n <= last; ++n) {
    total += p.prefs.get_int(keys::level_stars(n));
    // A sum past the 32-bit range cannot be stored; keep the last total that fits.
    if (total > std::numeric_limits<int32_t>::max() || total < std::numeric_limits<int32_t>::min())
      break;
    set_safe_secure_value(p, keys::all_diamonds, static_cast<int32_t>(total));
    // Incrementing n past the largest int32_t would be undefined, and n <= last could never end
    // the loop.
    if (n == std::numeric_limits<int32_t>::max()) break;
  }
  p.flush();
}

// With "lvlcanplay" 2 and stars 3, 2, 0 the text is {"0":3,"1":2,"2":0}. Starting from an explicit
// object gives {} rather than null when the last level is negative.
std::string safe_calculator::get_lvl_diamonds(const engine::pref_store& prefs) {
  // ordered_json keeps insertion order: "10" must follow "9", not "1".
  nlohmann::ordered_json stars = nlohmann::ordered_json::object();
  const int32_t last = prefs.get_int(keys::lvlcanplay);
  for (int32_t n = 0; n <= last; ++n) {
    stars[std::to_string(n)] = prefs.get_int(keys::level_stars(n));
    if (n == std::numeric_limits<int32_t>::max()) break;
  }
  return stars.dump();
}

// Linear mapping without clamping: from 0..10 to 0..100, 5 gives 50 and 15 gives 150. The old
// bounds must differ, since their difference is the divisor.
float safe_calculator::find_range_with_range(float value, float old_min, float old_max,
                                             float new_min, float new_max) {
  return (value - old_min) * (new_max - new_min) / (old_max - old_min) + new_min;
}

}  // namespace game
