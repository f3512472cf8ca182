#pragma once
// A missile in flight: flies straight at constant speed to its hit point (following a locked
// enemy when guided), explodes within reach of it, and vanishes unexploded when it has not
// arrived after its lifetime. The blast hurts the enemy units in its radius and, by the
// shot's warhead, freezes or slows them, scatters sub-munitions, lays mines or leaves a
// burning area. Sea levels blast differently from land.
#include <vector>

#include "engine/core/world.hpp"
#include "game/battle/launch/shot.hpp"

namespace engine {
class particle_emitter;
}

namespace game {

class ai_movement;

class shelikmissile : public engine::component, public shot {
public:
  glm::vec3 hit{0.f};
  engine::ref<engine::object> obj_follow;
  engine::prefab explos;
  engine::prefab explos_sea;
  engine::prefab decal;
  engine::ref<engine::particle_emitter> mysmoke;
  bool is_freak = false;  // turned aside by a diverter already: no second one turns it
  engine::prefab prefab_fire_after;
  engine::prefab mine_prefab;
  engine::prefab prefab_muti_expl;
  bool exploded = false;

  void on_start() override;
  void on_update() override;
  void on_trigger_enter(const engine::trigger_contact& c) override;
  void explode();

private:
  struct blast {
    std::vector<int> units;
    int submunitions = 0;
    int mines = 0;
    bool splash = false;
  };
  void release_smoke();
  void shake_camera();
  void sea_blast(glm::vec3 at, blast& b);
  void land_blast(glm::vec3 at, blast& b);
  void hurt(ai_movement& u);
  int scatter(engine::ref<ai_movement> spare);
  int lay_mines();
  void leave_fire();
  engine::object& effect(const engine::prefab& p, glm::vec3 at);
};

}  // namespace game
