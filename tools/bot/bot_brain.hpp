#pragma once
// The bot's judgement: which missiles to take into a level, and each moment which launcher to
// fire where. It works only from what the screen shows (bot_view) and what a player knows of
// the kinds (bot_knowledge); it keeps its own notes of the units it has seen move and of the
// missiles it has sent. Deterministic: the same views in the same order give the same moves.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/bot/bot_knowledge.hpp"
#include "tools/bot/bot_view.hpp"

namespace bot {

// The level's mode as the level map names it and the hint shows it.
enum class mode { normal = 0, commander = 1, score = 2, special = 3, night = 4, sea = 5, victory = 6, noend = 7 };

// The hint shown -> the mode; -1 (no hint on the panel) is the no-end mode.
mode mode_of_hint(int hint);

struct shot {
  std::string launcher;
  bool lock_on_unit = false;  // guided kinds are dragged onto the unit itself
  int unit = 0;
  glm::vec3 point{0.f};       // where the marker is let go otherwise
};

class brain {
public:
  brain(const knowledge& k, mode m) : know_(k), mode_(m) {}

  // Seconds from the decision to the release of a drag from `launcher` to `at`: what each shot
  // is led by. Without one, the launch steps' quick default drag.
  using delay_fn = std::function<float(const std::string& launcher, glm::vec3 at)>;
  void set_delay(delay_fn f) { delay_ = std::move(f); }

  void set_mode(mode m) { mode_ = m; }
  void set_marked(const std::string& key) { marked_ = key; }
  mode current_mode() const { return mode_; }

  // Up to eight kinds for the level, best first, from the cards that are open and stocked.
  std::vector<std::string> choose_missiles(const std::vector<seen_card>& cards,
                                           const std::vector<std::string>& coming_names) const;

  // Notes where each shown unit is (its velocity comes from two sightings).
  void observe(const view& v, double now);
  // The shot to take now, if any is worth its fuel.
  std::optional<shot> decide(const view& v, double now) const;
  // A shot was sent: its expected damage is booked on the units it should reach.
  void fired(const shot& s, double now);

  // The units a shot should not be spent on: ambulances always, and in the hunt every kind
  // but the marked one.
  bool spare(const std::string& key) const;

  // What the bot believed when it fired: for the event log, so that a miss can be explained.
  struct belief {
    glm::vec3 position{0.f}, velocity{0.f};
    float arrival = 0;  // seconds until the missile should land
  };
  std::optional<belief> belief_of(const shot& s) const;

private:
  struct track {
    glm::vec3 position{0.f}, velocity{0.f};
    bool steady = false;  // kept its way and pace over the last two velocity windows
    glm::vec3 heading{0.f, 0.f, -1.f};  // the way it last drove
    double seen = 0;
    double since = 0;  // first sighting
    // Recent sightings, for the velocity.
    std::vector<std::pair<double, glm::vec3>> history;
    float health = 1;
    std::string key;
  };
  struct booking {
    int unit;
    float damage;  // in health-bar fractions
    double until;
  };
  float delay(const std::string& launcher, glm::vec3 at) const;
  float incoming(int unit, double now) const;
  float flight_time(const missile_kind& m, glm::vec3 at) const;
  glm::vec3 lead(const track& t, const missile_kind& m, double now) const;
  glm::vec3 displacement(const track& t, float seconds, double now) const;
  // 0..1: how likely a blast of `radius` landing `seconds` from now still catches it.
  float hit_chance(const track& t, const enemy_info& e, const missile_kind& m, double now) const;
  // Seconds until a stop-and-go driver's next coin toss.
  float until_choice(const track& t, double now) const;
  float urgency(const track& t, const enemy_info& e) const;
  // 0..1: how likely a missile of kind `m` sent to `at` gets past the field items on its way;
  // 0 when it could be turned onto a unit to be spared.
  float passage(const view& v, const missile_kind& m, glm::vec3 at) const;

  const knowledge& know_;
  mode mode_;
  std::string marked_;
  std::map<int, track> tracks_;
  std::vector<booking> bookings_;
  delay_fn delay_;
};

}  // namespace bot
