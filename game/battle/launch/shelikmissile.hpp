#pragma once
// A missile in flight: flies straight at constant speed to its hit point (following a locked
// enemy when guided), explodes within reach of it, and vanishes unexploded when it has not
// arrived after its lifetime. The blast hurts the enemy units in its radius and, by the
// template's warhead, freezes or slows them, scatters sub-munitions, lays mines or leaves a
// burning area. Sea levels blast differently from land.
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "game/battle/launch/unit_effects.hpp"

namespace engine {
class particle_emitter;
}

namespace game {

class ai_movement;

class shelikmissile : public engine::component {
public:
  engine::ref<engine::object> mycam;
  std::string uniqkey;
  glm::vec3 hit{0.f};
  bool iam_folower = false;
  engine::ref<engine::object> obj_follow;
  float speed = 40.f;
  engine::prefab explos;
  engine::prefab explos_sea;
  float scale_watersplash = 1.f;
  engine::prefab decal;
  glm::vec3 scaledecal{1.f};
  float damage = 0;
  float extera_damage = 0;
  float radius = 0;
  bool ihavevibrate = false;
  bool is_dron = false;
  bool is_freak = false;
  engine::ref<engine::particle_emitter> mysmoke;
  bool sea_mode = false;
  bool is_electricbomb = false;
  bool is_slower = false;
  bool must_create_fire = false;
  engine::prefab prefab_fire_after;
  bool must_create_mine = false;
  int32_t nm_mine = 0;
  engine::prefab mine_prefab;
  bool must_create_muti_explode = false;
  bool muti_expl_is_active = false;
  engine::prefab prefab_muti_expl;
  int32_t nm_multi_explode = 0;
  bool is_ajdar = false;
  bool exploded = false;
  unit_effects effects;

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
