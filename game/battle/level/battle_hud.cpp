/*
 * Ends the match for the director, reports messages as events, and gives the battle access to the
 * stored profile. Win and lose both pass through end_match, which raises game_end, stops the
 * spawners and emits the result with the match money. The director's match_over reads that flag,
 * which keeps later verdicts from opening.
 */
#include "game/battle/level/battle_hud.hpp"

#include "engine/prefs/profile_system.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/data/profile_keys.hpp"

namespace game {

void battle_hud::show_msg_missile_end(const std::string& text) {
  last_message = text;
  owner_world().events().emit("message", {{"text", text}});
}

// The flag is raised before the event goes out, so a listener that asks match_over already gets
// true.
void battle_hud::end_match(const char* result) {
  game_end = true;
  if (auto* d = ai.get()) d->cancel_all_spawner();
  owner_world().events().emit(
      "match_end", {{"result", result}, {"level", lvl}, {"money", prefs().get_int(keys::tmpmoney)}});
}

void battle_hud::openwinmenu() { end_match("win"); }
void battle_hud::openlosemenu() { end_match("lose"); }

namespace {
engine::profile_system& profile_service(const engine::world& w) {
  auto* p = w.find_system<engine::profile_system>();
  assert(p && "the battle needs the profile system");
  return *p;
}
}  // namespace

engine::pref_store& battle_hud::prefs() const { return profile_service(owner_world()).store(); }

bool battle_hud::flush() const { return profile_service(owner_world()).flush(); }

// The profile works on the shared store and carries two callbacks, one that loads the start-up
// scene if it exists and one that flushes.
profile battle_hud::checked_profile() const {
  engine::world* w = &owner_world();
  return profile{prefs(),
                 [w] {
                   if (w->scenes().has_scene(engine::scene_manager::start_up))
                     w->scenes().load(engine::scene_manager::start_up);
                 },
                 // The world, not this HUD: a ban's scene change may end the HUD before the
                 // profile is done with.
                 [w] { return profile_service(*w).flush(); }};
}

}  // namespace game
