#pragma once
// The looks and templates of the missile kinds: the missile (model, smoke trail, trigger volume,
// warhead flags and the effects it leaves), its sub-munitions, mines and burning area, and the
// target marker of the launcher (an air strike's marker carries its bomb points as children).
#include "engine/core/world.hpp"
#include "game/data/missile_data.hpp"

namespace game {

// The layer missiles, sub-munitions, mines and burning areas live on: they meet the units'
// layer and nothing else. Adds it (and keeps the aiming surfaces out of trigger pairs) on
// first use.
int missile_layer(engine::world& w);

struct missile_kind_templates {
  engine::prefab missile;  // an air strike's is the bomb its aircraft drops
  engine::prefab marker;
};

missile_kind_templates make_missile_templates(engine::world& w, const strct_missile_details& record);

class shelikmissile;
// Gives a missile its kind's whole shot (on land, without a camera) and its hit point, and
// turns it toward the point: a launch that is not a launcher's.
void arm_from_record(shelikmissile& m, const strct_missile_details& record, glm::vec3 hit);

// Keeps a decal as large as its object's scale, so that a crater scaled by its kind's decal scale
// or a marker scaled by the blast radius is drawn at that size.
class decal_fit : public engine::component {
public:
  glm::vec2 base{1.f};
  void on_late_update() override;
};

// Fires a burst from the emitter on its object when it starts (explosions, splashes).
class effect_burst : public engine::component {
public:
  int count = 40;
  void on_start() override;
};

}  // namespace game
