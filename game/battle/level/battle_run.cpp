#include "game/battle/level/battle_run.hpp"

#include <cassert>

#include "engine/prefs/profile_system.hpp"
#include "game/battle/field/battlefield_layout.hpp"
#include "game/data/catalogue.hpp"
#include "game/data/first_play.hpp"
#include "game/data/profile_keys.hpp"
#include "game/data/safe_calculator.hpp"

namespace game {

namespace {

// The version the server announces for its default designs, read as the download reads the
// announcement.
float levels_version(const std::filesystem::path& server) {
  auto text = read_content_file(server / "manifest.json");
  if (!text || !ValidateJSON(*text)) return 0;
  auto doc = nlohmann::json::parse(*text);
  auto v = doc.find("levels_version");
  return v != doc.end() && v->is_number() ? float(read_version_number(v->dump())) : 0.f;
}

}  // namespace

bool seed_default_catalogues(engine::world& w) {
  auto* profile = w.find_system<engine::profile_system>();
  assert(profile && "a battle run needs the profile system");
  const auto server = content_dir() / "server";
  auto enemies_text = read_content_file(server / "enemies.json");
  auto missiles_text = read_content_file(server / "missiles.json");
  auto levels_text = read_content_file(server / "levels.json");
  // Checked before anything is written, so that a broken content folder leaves the profile as
  // it was.
  if (!enemies_text || !missiles_text || !levels_text || !parse_enemy_catalogue(*enemies_text) ||
      !parse_missile_catalogue(*missiles_text) || !parse_level_designs(*levels_text)) {
    w.log().error("battle run: the default catalogues in " + server.string() + " cannot be read");
    return false;
  }
  auto& prefs = profile->store();
  const store_writer write = [profile] { return profile->flush(); };
  const bool ok = unpack_missile_catalogue(prefs, *missiles_text, write) && unpack_enemy_catalogue(prefs, *enemies_text) &&
                  cache_level_designs(prefs, *levels_text, levels_version(server), write);
  if (!ok) {
    w.log().error("battle run: the default catalogues in " + server.string() + " cannot be stored");
    return false;
  }
  // The first stock and the cache have flushed; what a failed write left pending is tried again.
  return prefs.pending_count() == 0 || profile->flush();
}

bool prepare_battle_run(engine::world& w, int level) {
  if (!seed_default_catalogues(w)) return false;
  auto& prefs = w.find_system<engine::profile_system>()->store();
  // A profile that never met the menu has no checked totals yet, and the battle's checks would
  // take their absence for tampering (the closing level adds up the stars as it starts): give it
  // the first-play values the menu gives a first start. A profile that has played keeps its own.
  if (!prefs.has_key(keys::hash_of(keys::firstplay)) && prefs.get_int(keys::singup) != 1 &&
      prefs.get_int(keys::quest) != 1)
    setsettingforfirstplay(prefs);
  prefs.set_int(keys::myselectedlvl, level);
  safe_calculator::SetSecureInt(prefs, keys::tmpmoney, 0);
  return w.find_system<engine::profile_system>()->flush();
}

}  // namespace game
