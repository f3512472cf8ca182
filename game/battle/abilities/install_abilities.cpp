// What the battle scene's builder hands the director and the launcher bar of the abilities.
#include "engine/physics/collider.hpp"
#include "game/battle/abilities/abilities.hpp"
#include "game/battle/abilities/f14_move.hpp"
#include "game/battle/abilities/monavar.hpp"
#include "game/battle/launch/launcher_bar.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/level/aimanager.hpp"

namespace game {

namespace {

// The flare reveals what stands in a slab across the whole depth of the field as it sweeps.
constexpr glm::vec3 flare_reach_half{5.f, 20.f, 64.f};

void equip_flare(engine::object& flare) {
  auto& c = flare.add<engine::collider>();
  c.geometry = engine::box_shape{{0, 0, 0}, flare_reach_half};
  c.is_trigger = true;
  flare.add<monavar>();
}

}  // namespace

void wire_launcher_bar(launcher_bar& bar) {
  engine::prefab aircraft = make_f14_prefab(bar.owner_world());
  bar.fly_air_strike = [aircraft](engine::world& w, const air_strike_order& order) {
    fly_air_strike(w, aircraft, order);
  };
}

void install_abilities(aimanager& director) {
  director.start_unit_abilities = [](ai_movement& u) { start_unit_abilities(u); };
  if (engine::object* flare = director.monavar.get()) equip_flare(*flare);
}

}  // namespace game
