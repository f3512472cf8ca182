#pragma once
// A mine: blinks its light every second and blows up under the first live enemy unit that
// touches it, hurting every enemy within its radius.
#include <string>

#include "engine/core/world.hpp"

namespace engine {
class mesh_renderer;
}

namespace game {

class mine_mngr : public engine::component {
public:
  engine::ref<engine::mesh_renderer> mymeshrender;
  engine::prefab prefab_explode;
  engine::prefab decal;
  glm::vec3 scaledecal{1.f};
  bool activated = false;
  bool exploded = false;
  bool is_sea_mode = false;
  float damage = 0;
  float radius = 4.f;
  std::string keyitem;

  void on_start() override;
  void on_trigger_enter(const engine::trigger_contact& c) override;
  void blink();
  void explode();
};

}  // namespace game
