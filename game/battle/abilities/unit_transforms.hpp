#pragma once
// The abilities that replace a unit: the clone group and the joker's change of kind.
#include <string>
#include <vector>

#include "game/data/level_design.hpp"

namespace game {

class ai_movement;

// Turns `u` into `clon_number` copies on a circle around it, one of them real and the others
// weak, fast decoys, and removes `u`. False, leaving `u` as it is, when the kind has no vehicle
// template or the group would be empty.
bool make_clones(ai_movement& u);

// The kinds a joker of `design` may become: the design's normal and special lists without
// jokers and ambulances, in order, repeats kept.
std::vector<std::string> joker_candidates(const lvl_design& design);
// Whether `u` could change into `key` now: the kind has a vehicle template and figures.
bool joker_can_become(const ai_movement& u, const std::string& key);
// One joker turn: draws a candidate and, when it can be made, replaces `u` by a unit of that
// kind with the same share of full health. False when `u` stays as it is this turn.
bool change_kind(ai_movement& u);

// The delayed starts of both.
void start_clone_task(ai_movement& u);
void start_joker_task(ai_movement& u);

}  // namespace game
