#pragma once
// The three documents that drive play, as they become the profile: the missile and enemy
// catalogues unpacked under per-kind keys with their ranges, the level designs cached as the
// text received with their version. One routine each, shared by the menu's download, the
// battle's start, `--battle N` and the bot, so that every way into a battle reads the same keys.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/prefs/pref_store.hpp"
#include "game/data/level_design.hpp"
#include "game/data/missile_data.hpp"

namespace game {

// Writes a missile catalogue's figures (names, checked figures) and the six ranges. On the
// first arrival ("data_missile_recived" not 1) sets the flag and the first stock
// (`setmooshakcount`). No flush.
void store_missile_catalogue(engine::pref_store& prefs, std::span<const strct_missile_data> list);

// The first stock, once, when the missile catalogue first arrives: every one of the 21 kinds at
// its first count, or, for a profile of the earlier version not yet converted, the old counts
// that beat the first count ("ghadrtedad", "sejiltedad", "f14tedad").
void setmooshakcount(engine::pref_store& prefs);

// The version reply as a number: surrounding blanks, a sign, a decimal point and an exponent
// allowed, read in the C locale whatever the process's; anything else reads 0.
double read_version_number(std::string_view text);

// The cached designs ("alldata_lvl", when present and of the right shape), else `builtin`.
std::vector<lvl_design> load_level_cache(const engine::pref_store& prefs, std::vector<lvl_design> builtin);
// The menu's copy: the empty or missing entries of the three spawn lists dropped.
void clean_spawn_lists(std::vector<lvl_design>& designs);

}  // namespace game
