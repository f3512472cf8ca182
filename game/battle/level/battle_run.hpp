#pragma once
// A battle run with no menu before it (`separ --battle N`): the profile is given what a first
// start would have received and chosen, so that the battle scene then plays level N by itself.
#include "engine/core/world.hpp"

namespace game {

// Writes the default catalogues into the profile exactly as their download would (the enemy
// figures and ranges, the missile figures and ranges with the first stock, the server's level
// designs verbatim with their received flags and version), selects `level` and zeroes the
// match money as a checked value; then flushes. False (with a log line) when the content
// cannot be read; the profile is left untouched then.
bool prepare_battle_run(engine::world& w, int level);

// The catalogue writes alone, as their first arrival from the server would make them, through
// the routines the menu's download uses (for `--battle N` and the bot, which play with no
// server). Flushes.
bool seed_default_catalogues(engine::world& w);

}  // namespace game
