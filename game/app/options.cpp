/*
 * Turns the command line into an options value, or into one line of error text. parse_options
 * walks the arguments once from left to right, and its lambda `value` consumes the argument after
 * an option that takes one. The number parsers accept a string only when it is a number to its
 * last character. The first bad argument ends the parse with an empty optional and `error` set,
 * while a repeated option overwrites its earlier value. The usage text is separate, so a new
 * option has to be added there as well.
 */
#include "game/app/options.hpp"

#include <charconv>
#include <cmath>

namespace game {

namespace {
// std::stod throws when there is no number or it is out of range, hence the catch. It also stops
// quietly at trailing text: "1.5x" sets used to 3 against a size of 4, so it is refused. "inf" and
// "nan" parse but fail isfinite. `out` may already be overwritten when this returns false.
bool parse_double(const std::string& s, double& out) {
  try {
    size_t used = 0;
    out = std::stod(s, &used);
    return used == s.size() && std::isfinite(out);
  } catch (...) {
    return false;
  }
}
// from_chars takes no leading space or sign, so "-1" fails here instead of wrapping to a huge
// value, and a number beyond 64 bits comes back as an error code.
bool parse_u64(const std::string& s, uint64_t& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}
}  // namespace

std::string usage() {
  return "usage: separ [options]\n"
         "  --headless         no window and no audio device; fixed frame time, no sleeping\n"
         "  --seconds S        stop after S seconds of run time (without it a headless run ends\n"
         "                     with its scenario, or 2 s of game time after its match ends)\n"
         "  --seed N           seed of the run's random generator\n"
         "  --profile PATH     the profile store file (default: the user's data folder)\n"
         "  --events FILE      write one JSON object per line for what happened (- for stdout)\n"
         "  --script FILE      play a scenario of steps\n"
         "  --screenshot FILE  save the frame shown at game time --at as PNG (then quit)\n"
         "  --at T             game time of the screenshot or UI dump (default 0: the first frame)\n"
         "  --dump-ui          print the visible UI tree (names, rectangles, flags, texts) at --at\n"
         "  --demo             open the demonstration scene\n"
         "  --battle N         play level N of the default catalogue straight away (over the\n"
         "                     level a scenario names)\n"
         "  --benchmark S      draw as fast as possible for S seconds, then print frames per second\n"
         "                     (with --headless: drawn offscreen, S seconds of fixed-time frames)\n"
         "  --help             this text\n";
}

std::optional<options> parse_options(const std::vector<std::string>& args, std::string& error) {
  options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Advances the loop's own index, so the value is not read as an option next time round.
    // Whatever follows is taken as it stands: "--events --demo" stores "--demo" as the file. `a`
    // stays bound to the option, so messages can still name it.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--dump-ui") {
      o.dump_ui = true;
    } else if (a == "--demo") {
      o.demo = true;
    } else if (a == "--battle") {
      if (!value(v)) return std::nullopt;
      uint64_t n = 0;
      // The upper bound is checked before the cast below, so the number fits an int.
      if (!parse_u64(v, n) || n > 100000) {
        error = "--battle wants a level number, not \"" + v + "\"";
        return std::nullopt;
      }
      o.battle = int(n);
    } else if (a == "--benchmark") {
      if (!value(v)) return std::nullopt;
      // Zero is refused because it is the field's default; --seconds accepts it, where 0 means
      // until quit.
      if (!parse_double(v, o.benchmark) || o.benchmark <= 0) {
        error = "--benchmark wants a number of seconds, not \"" + v + "\"";
        return std::nullopt;
      }
    } else if (a == "--help" || a == "-h") {
      // Parsing goes on after this, so a bad argument later in the line still gives an error.
      o.help = true;
    } else if (a == "--seconds") {
      if (!value(v)) return std::nullopt;
      if (!parse_double(v, o.seconds) || o.seconds < 0) {
        error = "--seconds wants a number of seconds, not \"" + v + "\"";
        return std::nullopt;
      }
    } else if (a == "--seed") {
      if (!value(v)) return std::nullopt;
      if (!parse_u64(v, o.seed)) {
        error = "--seed wants a whole number, not \"" + v + "\"";
        return std::nullopt;
      }
      // Tells "--seed 0" apart from no seed, since both leave `seed` at 0.
      o.seed_given = true;
    } else if (a == "--profile") {
      if (!value(o.profile)) return std::nullopt;
    } else if (a == "--events") {
      if (!value(o.events)) return std::nullopt;
    } else if (a == "--script") {
      if (!value(o.script)) return std::nullopt;
    } else if (a == "--screenshot") {
      if (!value(o.screenshot)) return std::nullopt;
    } else if (a == "--at") {
      if (!value(v)) return std::nullopt;
      if (!parse_double(v, o.at) || o.at < 0) {
        error = "--at wants a game time in seconds, not \"" + v + "\"";
        return std::nullopt;
      }
    } else {
      error = "unknown option " + a;
      return std::nullopt;
    }
  }
  return o;
}

}  // namespace game
