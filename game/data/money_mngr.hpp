#pragma once
// The battle HUD's match-money counter. The text element lives in the UI layer; the HUD
// connects it through `txt_money` when it builds the counter.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/prefs/pref_store.hpp"

namespace game {

class money_mngr {
public:
  int32_t money = 0;  // the value shown last
  std::function<void(const std::string&)> txt_money;

  // Shows the match money ("tmpmoney") in decimal.
  void updatetxt(const engine::pref_store& prefs);
};

}  // namespace game
