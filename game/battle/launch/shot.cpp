/*
 * Copies a missile record's figures into a shot, picking the bomb's warhead for aircraft kinds.
 */
#include "game/battle/launch/shot.hpp"

namespace game {

// The result refers into `r` and must not outlive it; `shot_of` stores a copy.
const missile_warhead& warhead_of(const strct_missile_details& r) { return r.is_aircraft ? r.bomb : r.warhead; }

shot shot_of(const strct_missile_details& r) {
  shot s;
  s.uniqkey = r.uniq_key;
  s.speed = r.speed;
  s.damage = r.damage;
  s.extera_damage = r.extera_damage;
  s.radius = r.radius;
  s.scaledecal = {r.scaledecal.x, r.scaledecal.y, r.scaledecal.z};
  s.scale_watersplash = r.scale_watersplash;
  s.iam_folower = r.is_follower;
  s.is_ajdar = r.is_ajdar;
  s.warhead = warhead_of(r);
  return s;
}

}  // namespace game
