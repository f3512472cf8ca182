#pragma once
// A sub-munition: flies out from a blast and bursts on the first enemy unit it can hurt (but
// the one it spares) into a further ring of sub-munitions.
#include <string>

#include "engine/core/world.hpp"

namespace game {

class ai_movement;

class multi_explode : public engine::component {
public:
  engine::prefab prefab_multi_explode;
  glm::vec3 target_pos{0.f};
  float damage = 0;
  std::string uniqkey;
  int32_t number_multi = 0;
  engine::ref<ai_movement> first_enemy;
  float speed = 30.f;
  bool activate = false;
  int generation = 0;  // 0 for the missile's own ring

  void on_update() override;
  void on_trigger_enter(const engine::trigger_contact& c) override;

private:
  void burst(ai_movement& hit);
};

// Creates one sub-munition from `p` at `at` flying to `target`.
multi_explode* create_submunition(engine::world& w, const engine::prefab& p, glm::vec3 at, glm::vec3 target,
                                  engine::ref<ai_movement> spare, const std::string& key);

}  // namespace game
