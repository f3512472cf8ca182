#pragma once
// The border zone: a trigger volume across the enemies' route. Each unit that really leaves it
// on the far side, or reaches the end volume behind it after entering it (a unit longer than
// the gap between the two is removed while it still overlaps the border), uses up one of the
// level's allowed crossings; one more than allowed loses.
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
  void on_trigger_enter(const engine::trigger_contact& c) override;
  void on_trigger_exit(const engine::trigger_contact& c) override;
  void on_trigger_stay(const engine::trigger_contact& c) override;

  // One counted crossing.
  void chk_loose();
  bool counts(const ai_movement& u) const;
  // An end volume is about to remove `u`: having entered the border, it has crossed it.
  void reached_end(ai_movement& u);

private:
  void bar_back_to_white();
  // A unit that entered the volume, and whether its crossing is booked: a unit with several
  // colliders, or one that both leaves and reaches the end, crosses once.
  struct passage {
    engine::ref<engine::object> unit;
    bool crossed = false;
  };
  passage* passage_of(const ai_movement& u);
  passage& entry(const ai_movement& u);  // found, or made
  // Books the crossing of a live unit not yet booked; false when there is none to book.
  bool cross(ai_movement& u, passage& p);
  std::vector<passage> passages_;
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
