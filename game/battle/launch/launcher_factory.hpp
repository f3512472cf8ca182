#pragma once
// Building the launchers: the launcher bar over a running battle scene (the cancel zone, the
// aiming surfaces of the grounds, the director's random missiles) and one launcher per missile
// record, configured from it as the HUD does when it fills its launcher bar.
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "game/data/missile_data.hpp"

namespace game {

class aimanager;
class battle_hud;
class launcher_bar;
class mooshaki_spawner;

inline constexpr float launch_start_fuel = 10.f;  // the full HUD sets its own when its match starts

// The launcher bar of a battle, under its HUD. Null, with a log line, when the UI system is
// missing. Also gives the grounds their aiming surfaces and the director its random-missile hook.
launcher_bar* build_launcher_bar(engine::world& w, battle_hud& hud, aimanager& ai);

// One launcher for `record` in the bar; `sea_mode` is whether the level is a sea level.
mooshaki_spawner& create_btn_slot_missile(launcher_bar& bar, const strct_missile_details& record, bool sea_mode);

// The name of a kind's launcher button (scenario steps press it by this name).
std::string launcher_name(const std::string& uniqkey);

}  // namespace game
