#pragma once
// The unit templates of the enemy kinds: each builds a unit with its model, burnt model,
// explosion, damage smoke, health bar, collider and navigation agent, flagged as its kind.
#include <vector>

#include "engine/core/world.hpp"
#include "engine/render/texture_handle.hpp"
#include "game/battle/level/enemy_template.hpp"
#include "game/data/content.hpp"

namespace game {

// What every unit shares: the damaged look and the floating score label.
struct unit_art {
  engine::texture_handle damage_texture;
  engine::prefab score_label;
};

struct enemy_template_set {
  std::vector<enemy_template> vehicles;  // vehicle and special kinds, in content order
  std::vector<enemy_template> navy;      // sea kinds
  engine::prefab commander;              // empty when the content has no commander
};

enemy_template_set make_enemy_templates(engine::world& w, const std::vector<enemy_kind>& kinds,
                                        const unit_art& art);
engine::prefab make_enemy_prefab(engine::world& w, const enemy_kind& kind, const unit_art& art);

// The label a destroyed unit leaves: a score_show that grows and goes.
engine::prefab make_score_label();
// A small mottled texture for the damaged look.
engine::texture_handle make_damage_texture(engine::world& w);

}  // namespace game
