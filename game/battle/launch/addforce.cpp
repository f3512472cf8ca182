/*
 * On each frame with pointer 0 down, applies an explosion force centred on the owner, so holding
 * it pushes again and again instead of once.
 */
#include "game/battle/launch/addforce.hpp"

#include "engine/physics/collider.hpp"
#include "engine/ui/ui_system.hpp"
#include "game/battle/launch/launch_tunables.hpp"

namespace game {

void addforce::on_update() {
  engine::world& w = owner_world();
  auto* ui = w.find_system<engine::ui_system>();
  auto* physics = w.find_system<engine::physics_system>();
  if (!ui || !physics || !ui->pointer_down(0)) return;
  physics->add_explosion_force(power, owner().position(), radius, launch_tune::push_upward);
}

}  // namespace game
