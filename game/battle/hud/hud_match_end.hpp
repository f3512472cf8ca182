#pragma once
// The match end, one part of the battle HUD: the win and lose menus with what they write into
// the profile, the new-missile notice, and the ways out of the battle (again, next, menu)
// behind the loading screen.
#include <cstdint>

#include "engine/core/world.hpp"

namespace game {

class ui_game;

namespace hud {

// Works on the HUD that owns it. The operations are the HUD's own of the same names.
class match_end {
public:
  explicit match_end(ui_game& hud) : hud_(hud) {}

  void openwinmenu();
  void openlosemenu();
  void uptdata();
  void chk_new_item();
  void restart_lvl();
  void gotonext();
  void backtomenu();
  void loadgamelevel(int nmlvl, int nmsetting);

private:
  engine::task loadingprp(int numlvl);
  void emit_end(const char* result, int32_t stars);
  int level_count() const;
  void show_stars(int32_t stars);
  ui_game& hud_;
};

}  // namespace hud
}  // namespace game
