/*
 * Sets a unit's abilities going: it builds the effects holder, icons and equipment on the first
 * call, then starts a repeat or a task for each ability flag that is set. The equipment comes from
 * the director's template for the unit's kind.
 */
#include "game/battle/abilities/ability_looks.hpp"
#include "game/battle/abilities/ability_tunables.hpp"
#include "game/battle/abilities/abilities.hpp"
#include "game/battle/abilities/equipment.hpp"
#include "game/battle/abilities/unit_transforms.hpp"
#include "game/battle/field/added_partilce_mngr.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/level/aimanager.hpp"

namespace game {

namespace {

// Tries the vehicle templates first, then the navy list. Null means the kind is unknown, and the
// unit then gets no items.
const enemy_template* kind_template(const aimanager& d, const std::string& key) {
  if (const enemy_template* t = d.vehicle_template(key)) return t;
  for (const auto& t : d.model_navy_spawn)
    if (t.entry.uniqkey == key) return &t;
  return nullptr;
}

}  // namespace

void start_unit_abilities(ai_movement& u) {
  // A unit is equipped once, with its effects holder; the holder marks it done.
  if (!u.myadded_particle) {
    add_effect_holder(u);
    add_bar_icons(u);
    if (const aimanager* d = u.mymngr.get())
      if (const enemy_template* t = kind_template(*d, u.uniqkey)) equip_unit(u, t->equipment);
  }
  // The flags are tested independently, so a unit may run several abilities side by side. The
  // once-only check above does not cover this part.
  const enemy_flags& f = u.flags;
  if (f.is_hider) u.repeat(&ai_movement::hide_action, ability_tune::hide_first, ability_tune::hide_period);
  if (f.is_shield) u.repeat(&ai_movement::shield_action, ability_tune::shield_first, ability_tune::shield_period);
  if (f.is_jeep) u.repeat(&ai_movement::jeep_func, ability_tune::jeep_first, ability_tune::jeep_period);
  if (f.is_clon_mode) start_clone_task(u);
  if (f.is_joker) start_joker_task(u);
}

}  // namespace game
