#pragma once
// The enemy abilities and field items of a battle, as the battle scene's builder hands them to
// the parts it makes: the director starts each new unit's abilities and equipment, the night
// flare reveals what it passes, and the launcher bar gets the air strike's aircraft.
#include "engine/core/world.hpp"

namespace game {

class ai_movement;
class aimanager;
class launcher_bar;

// What the director's `start_unit_abilities` runs while a unit initialises: its effects holder,
// its equipment and the abilities its flags ask for.
void start_unit_abilities(ai_movement& u);

// Sets the bar's `fly_air_strike`; called when the bar is made.
void wire_launcher_bar(launcher_bar& bar);

// Sets the director's `start_unit_abilities` and equips its night flare with the trigger that
// reveals. Once per director, before the scene's first frame.
void install_abilities(aimanager& director);

}  // namespace game
