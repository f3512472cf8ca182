#pragma once
// What one shot carries from the launcher to its blast: the kind's figures, its warhead, and
// where it is fired. The launcher, each missile it makes, an air strike's order, its aircraft
// and the aircraft's bombs are each a shot (as a base, so that its figures read as their own),
// and each hands its shot on whole.
#include <string>

#include "engine/core/world.hpp"
#include "game/data/missile_data.hpp"

namespace game {

struct shot {
  std::string uniqkey;
  float speed = 40.f;
  float damage = 0;
  float extera_damage = 0;  // what the warhead's sub-munitions, mines and burning deal
  float radius = 0;
  glm::vec3 scaledecal{1.f};
  float scale_watersplash = 1.f;
  bool iam_folower = false;  // guided: it follows the unit it was aimed at
  bool is_ajdar = false;     // a torpedo: it bursts on touching a unit and blasts wider at sea
  missile_warhead warhead;
  bool sea_mode = false;
  engine::ref<engine::object> mycam;  // the battle camera, which the kinds that shake shake
};

// The warhead of `record`'s missiles: for an air strike, the bombs' its aircraft drops.
const missile_warhead& warhead_of(const strct_missile_details& record);

// `record`'s figures and warhead, on land and without a camera.
shot shot_of(const strct_missile_details& record);

// Sets the shot part of `to` whole from `from`; nothing else of what carries it changes.
inline void load_shot(shot& to, const shot& from) { to = from; }

}  // namespace game
