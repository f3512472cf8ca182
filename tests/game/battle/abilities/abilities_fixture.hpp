#pragma once
// A launcher battle with the abilities installed after its spawners are stopped, and helpers
// for the units and missiles a test places by hand.
#include "tests/game/battle/launch_fixture.hpp"

#include "engine/render/render_system.hpp"
#include "game/battle/abilities/abilities.hpp"
#include "game/battle/field/added_partilce_mngr.hpp"
#include "game/battle/level/health_bar_mngr.hpp"

namespace game::test {

class abilities_test : public launch_test {
protected:
  void start_abilities(int mode = 0) {
    start_battle(mode);
    if (testing::Test::HasFatalFailure()) return;
    install_abilities(*built_.director.get());
    wire_launcher_bar(*bar_);
    w().frame(1.0 / 60.0);
  }

  // A unit that stands where it is placed.
  ai_movement& standing(const std::string& kind, glm::vec3 at) {
    ai_movement& u = place(kind, at);
    if (auto* a = u.agent.get()) a->set_stopped(true);
    return u;
  }

  template <class T> T* item_of(ai_movement& u) {
    return u.owner().template get_in_children<T>(true);
  }

  std::vector<nlohmann::ordered_json> states(int unit, const char* state, const char* phase) const {
    std::vector<nlohmann::ordered_json> out;
    for (const auto& e : events("state"))
      if (e["unit"] == unit && e["state"] == state && e["phase"] == phase) out.push_back(e);
    return out;
  }

  int damage_count(int unit) const {
    int n = 0;
    for (const auto& e : events("damage")) n += e["unit"] == unit;
    return n;
  }
};

}  // namespace game::test
