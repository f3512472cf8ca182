#pragma once
// The holder of a unit's status-effect visuals: the effect objects the timed states switch on
// and off, and the black material of the frozen look.
#include "engine/core/world.hpp"
#include "engine/render/render_scene.hpp"
#include "game/battle/field/effect_presets.hpp"

namespace game {

class added_partilce_mngr : public engine::component {
public:
  engine::material material_black = frozen_black();
  engine::ref<engine::object> particle_heal, particle_electric, particle_slow, particle_fire,
      particle_hide, particle_shield;
};

}  // namespace game
