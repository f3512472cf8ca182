// Wiring the abilities into a battle scene.
#include "engine/physics/collider.hpp"
#include "game/battle/abilities/abilities.hpp"
#include "game/battle/abilities/f14_move.hpp"
#include "game/battle/abilities/monavar.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/launch/launcher_bar.hpp"

namespace game {

namespace {

// The flare reveals what stands in a slab across the whole depth of the field as it sweeps.
constexpr glm::vec3 flare_reach_half{5.f, 20.f, 64.f};
constexpr double bar_look_period = 0.25;

// Watches for the launcher bar, which the full HUD builds only when its match starts.
class abilities_wiring : public engine::component {
public:
  void on_start() override { repeat(&abilities_wiring::look_for_bar, 0.0, bar_look_period); }
  void look_for_bar() {
    engine::object* o = owner_world().find("launcher_bar");
    auto* bar = o ? o->get<launcher_bar>() : nullptr;
    if (!bar) return;
    if (!bar->fly_air_strike) wire_launcher_bar(*bar);
    // One bar a battle: a new bar comes with a new scene, and a new install.
    cancel_repeat(&abilities_wiring::look_for_bar);
  }
};

void equip_flare(engine::object& flare) {
  if (flare.get<monavar>()) return;
  auto& c = flare.add<engine::collider>();
  c.geometry = engine::box_shape{{0, 0, 0}, flare_reach_half};
  c.is_trigger = true;
  flare.add<monavar>();
}

}  // namespace

void wire_launcher_bar(launcher_bar& bar) {
  bar.effects.freez = [](ai_movement& u) { u.freez(); };
  bar.effects.slow = [](ai_movement& u) { u.slow(); };
  bar.effects.fire_action = [](ai_movement& u, float damage, const std::string& key) { u.fire_action(damage, key); };
  engine::prefab aircraft = make_f14_prefab(bar.owner_world());
  engine::ref<launcher_bar> h = bar.handle<launcher_bar>();
  bar.fly_air_strike = [aircraft, h](engine::world& w, const air_strike_order& order) {
    const launcher_bar* b = h.get();
    fly_air_strike(w, aircraft, order, b ? b->effects : unit_effects{});
  };
}

void install_abilities(engine::world& w) {
  engine::object* o = w.find("aimanager");
  auto* d = o ? o->get<aimanager>() : nullptr;
  if (!d) {
    w.log().error("abilities: the scene has no director; no abilities are installed");
    return;
  }
  d->start_unit_abilities = [](ai_movement& u) { start_unit_abilities(u); };
  if (engine::object* flare = d->monavar.get()) equip_flare(*flare);
  if (!w.find("abilities_wiring")) w.create("abilities_wiring", &d->owner()).add<abilities_wiring>();
}

}  // namespace game
