#pragma once
// The enemy abilities and field items of a battle. `install_abilities` wires them into a battle
// scene just built: the director starts each new unit's abilities and equipment, the night
// flare reveals what it passes, and the launcher bar (whenever it appears) gets the warheads'
// state entries and the air strike's aircraft.
#include "engine/core/world.hpp"

namespace game {

class ai_movement;
class launcher_bar;

// What the director's `start_unit_abilities` runs while a unit initialises: its effects holder,
// its equipment and the abilities its flags ask for.
void start_unit_abilities(ai_movement& u);

// Sets the bar's `effects` and `fly_air_strike`.
void wire_launcher_bar(launcher_bar& bar);

// Call once right after the battle scene is built (with or without the full HUD). Logs and does
// nothing when the scene has no director.
void install_abilities(engine::world& w);

}  // namespace game
