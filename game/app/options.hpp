#pragma once
// The command line of `separ`.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace game {

struct options {
  bool headless = false;
  double seconds = 0;  // 0: until quit
  uint64_t seed = 0;
  bool seed_given = false;
  std::string profile;  // empty: the default location
  std::string events;   // "-" for standard output
  std::string script;
  std::string screenshot;  // save the frame shown at game time `at`
  double at = 0;
  bool dump_ui = false;    // print the visible UI tree at game time `at`
  bool demo = false;       // open the demonstration scene instead of start-up
  double benchmark = 0;    // draw unpaced for this many seconds and print frames per second
  int battle = -1;         // play this level of the default catalogue straight away
  bool help = false;
};

// An error text instead when the command line cannot be used.
std::optional<options> parse_options(const std::vector<std::string>& args, std::string& error);
std::string usage();

}  // namespace game
