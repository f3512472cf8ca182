#pragma once
// The three documents that drive play, as they become the profile: the missile and enemy
// catalogues unpacked under per-kind keys with their ranges, the level designs cached as the
// text received with their version. One routine each, shared by the menu's download, the
// battle's start, `--battle N` and the bot, so that every way into a battle reads the same keys.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/prefs/pref_store.hpp"
#include "game/data/level_design.hpp"
#include "game/data/missile_data.hpp"

namespace game {

// How the running game writes the store, so that the write shows where its other writes do
// (the profile system's flush); without one the store is flushed directly.
using store_writer = std::function<bool()>;

// Writes a missile catalogue's figures (names, checked figures) and the six ranges (999 and 0
// for an empty list). On the first arrival ("data_missile_recived" not 1) of a catalogue that
// lists any kind, sets the flag and the first stock (`setmooshakcount`, which may flush through
// `write`); otherwise no flush. An empty catalogue is no arrival: a server that later sends the
// real one still gives the first stock.
void store_missile_catalogue(engine::pref_store& prefs, std::span<const strct_missile_data> list,
                             const store_writer& write = {});

// The first stock, once, when the missile catalogue first arrives: every one of the 21 kinds at
// its first count, or, for a profile of the earlier version not yet converted, the old counts
// that beat the first count ("ghadrtedad", "sejiltedad", "f14tedad"). The first case flushes
// (through `write` when given), the conversion does not.
void setmooshakcount(engine::pref_store& prefs, const store_writer& write = {});

// The version reply as a number: surrounding blanks, a sign, a decimal point and an exponent
// allowed, read in the C locale whatever the process's; anything else reads 0.
double read_version_number(std::string_view text);

// The cached designs ("alldata_lvl", when present and of the right shape), else `builtin`.
std::vector<lvl_design> load_level_cache(const engine::pref_store& prefs, std::vector<lvl_design> builtin);
// The menu's copy: the empty or missing entries of the three spawn lists dropped.
void clean_spawn_lists(std::vector<lvl_design>& designs);

// The documents as their text arrives (a reply body or a default file). Each writes nothing
// when the text is not valid JSON or does not map, and says so by its result.
// The missile catalogue through `store_missile_catalogue`.
bool unpack_missile_catalogue(engine::pref_store& prefs, std::string_view text, const store_writer& write = {});
// The enemy catalogue through `store_enemy_catalogue`, then "data_enemy_recived" := 1. No flush.
bool unpack_enemy_catalogue(engine::pref_store& prefs, std::string_view text);
// The level design document cached verbatim under "alldata_lvl" with `version` and
// "data_lvl_recived" := 1, then flushed; the designs as parsed (not cleaned). Nothing when the
// document would not load from the cache (see `load_level_cache`).
std::optional<std::vector<lvl_design>> cache_level_designs(engine::pref_store& prefs, std::string_view text,
                                                           float version, const store_writer& write = {});

}  // namespace game
