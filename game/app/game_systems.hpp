#pragma once
// The engine systems a game run needs, in the order they take part in a frame. Shared by the
// game itself and by the tools that play it (the bot), so that both run the same battle.
#include <filesystem>
#include <string>

#include "engine/core/world.hpp"

namespace game {

struct system_options {
  bool headless = false;
  bool draw = false;        // headless but drawing offscreen (a screenshot is wanted)
  std::string screenshot;   // with `at`: the frame to save
  bool dump_ui = false;     // with `at`: print the visible UI tree
  double at = 0;
  bool quit_after_at = false;
};

// False, with the reason on standard error, when the profile cannot be opened (it is never
// overwritten then: the player's progress may be in it) or no window can be made.
bool add_game_systems(engine::world& w, const system_options& o, const std::filesystem::path& profile);

}  // namespace game
