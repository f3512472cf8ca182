#pragma once
// Building the launchers: the launcher bar over a running battle scene (the cancel zone, the
// aiming surfaces of the grounds, the director's random missiles) and one launcher per missile
// record, configured from it as the HUD does when it fills its launcher bar.
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "game/data/missile_data.hpp"

namespace game {

class launcher_bar;
class mooshaki_spawner;

inline constexpr float launch_start_fuel = 10.f;  // until the HUD charges the fuel itself

// The launcher bar for the battle scene built in `w` (its "ui_game" HUD and "aimanager"
// director). Null, with a log line, when the scene or the UI system is missing. Also gives
// the grounds their aiming surfaces and the director its random-missile hook.
launcher_bar* build_launcher_bar(engine::world& w);

// One launcher for `record` in the bar; `sea_mode` is whether the level is a sea level.
mooshaki_spawner& create_btn_slot_missile(launcher_bar& bar, const strct_missile_details& record, bool sea_mode);

// The bar's launchers before the HUD's missile choice exists: the commander hunt takes the
// first kind, the victory parade none, every other level each kind in stock, at most eight.
void setslotmooshak(launcher_bar& bar);

// The name of a kind's launcher button (scenario steps press it by this name).
std::string launcher_name(const std::string& uniqkey);

// Fills the bar once the battle has started.
class launcher_autostart : public engine::component {
public:
  engine::ref<launcher_bar> bar;
  void on_start() override;
};

// Builds the bar and its launchers for a battle scene: what the program calls right after the
// battle scene is built.
void add_battle_launchers(engine::world& w);

}  // namespace game
