#pragma once
// The player's choice of missile kinds for a battle: eight slots, each holding the index of a
// kind in the HUD's records or -1. Kept in the profile as a JSON object {"0":i,...,"7":j}; the
// menu writes the first layout, the choice panel rewrites it. Pure data, so the rules can be
// tested without a scene.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "game/data/level_design.hpp"

namespace game::hud {

inline constexpr int32_t slot_count = 8;
inline constexpr int32_t empty_slot = -1;

// Slot number -> kind index or -1. Always the keys 0 .. slot_count - 1 once read.
using slot_map = std::map<int32_t, int32_t>;

// The first kind in slot 0, the rest empty.
slot_map first_slot_layout();

// The stored map, normalised: a text that is not a JSON object gives the first layout; only
// the keys "0" to "7" are kept (absent ones are empty); a value that is not a kind index below
// `kinds`, or a kind already held by a lower slot, counts as an empty slot.
slot_map read_slot_map(std::string_view text, size_t kinds);
std::string write_slot_map(const slot_map& m);

bool is_chosen(const slot_map& m, int32_t kind);
// More than one slot is chosen.
bool is_count_validate(const slot_map& m);
// The chosen indices ascending in the lowest slots, then the empty ones.
void compact(slot_map& m);
// A tap on kind `nm`'s card: an unchosen kind takes the first empty slot, or the last slot
// when all are full; a chosen kind leaves its slot unless it is the only one chosen.
void choose_item(slot_map& m, int32_t nm);

// The kinds the launcher bar gets, in bar order: the commander hunt always takes kind 0 alone,
// the victory parade none, every other mode the chosen kinds by slot.
std::vector<int32_t> launcher_kinds(const slot_map& m, lvl_design::chalesh_mode mode, size_t kinds);

}  // namespace game::hud
