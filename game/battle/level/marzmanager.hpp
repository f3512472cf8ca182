#pragma once
// The border zone: a trigger volume across the enemies' route. Each unit that really leaves it
// on the far side uses up one of the level's allowed crossings; one more than allowed loses.
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/world.hpp"

namespace game {

class battle_hud;
class ai_movement;

class marzmanager : public engine::component {
public:
  int32_t enemycount = 0;
  int32_t maxenemycount = 0;
  glm::vec4 marzbar{1, 1, 1, 1};  // the HUD's border bar colour
  engine::ref<battle_hud> myui;
  std::function<void(const std::string&)> txtmande;  // shows `enemycount`
  bool is_selective = false;
  std::string key_enemy_cant_exit;

  void on_start() override;
  void on_trigger_exit(const engine::trigger_contact& c) override;
  void on_trigger_stay(const engine::trigger_contact& c) override;

  // One counted crossing.
  void chk_loose();
  bool counts(const ai_movement& u) const;

private:
  void bar_back_to_white();
  // Units already counted, so that a unit with several colliders, or one that leaves twice,
  // is counted once.
  std::vector<engine::ref<engine::object>> crossed_;
};

// An end volume: removes the units that reach it.
class destroy_at_end : public engine::component {
public:
  void on_trigger_enter(const engine::trigger_contact& c) override;
};

// The rampage banner: hides itself a while after it is first shown.
class ramapge : public engine::component {
public:
  void on_enable() override;

private:
  void hide();
  bool shown_ = false;
};

// Removes its object a fixed time after it starts (explosion effects and the like).
class distriytime : public engine::component {
public:
  void on_start() override;
};

}  // namespace game
