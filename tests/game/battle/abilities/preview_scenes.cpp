// The program's scenes with switches for looking at the abilities on the built-in levels.
// SEPAR_SHOWCASE_SPECIALS (comma-separated enemy keys) replaces the selected level's special
// list, to bring equipped kinds onto a level that has none. SEPAR_SHOWCASE_STATES=1 puts every
// new unit into one of the inflicted states in turn (frozen, slowed, burning, healing), and
// SEPAR_SHOWCASE_STRIKE=T sends an air strike across the field at game time T.
#include <cstdlib>
#include <sstream>

#include "game/battle/abilities/abilities.hpp"
#include "game/battle/abilities/f14_move.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/launch/missile_templates.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/level/battle_hud.hpp"
#include "game/scenes/battle_scene.hpp"
#include "game/scenes/demo_scene.hpp"
#include "game/scenes/menu_scene.hpp"
#include "game/scenes/scenes.hpp"
#include "game/scenes/startup_scene.hpp"

namespace game {

namespace {

void showcase_specials(aimanager& d) {
  const char* list = std::getenv("SEPAR_SHOWCASE_SPECIALS");
  if (!list) return;
  std::vector<std::string> keys;
  std::stringstream in(list);
  for (std::string k; std::getline(in, k, ',');) keys.push_back(k);
  for (auto& l : d.lvl_mngr.lvl) l.list_especial_ai = keys;
}

void showcase_states(aimanager& d) {
  if (!std::getenv("SEPAR_SHOWCASE_STATES")) return;
  auto start = d.start_unit_abilities;
  d.start_unit_abilities = [start](ai_movement& u) {
    start(u);
    switch (u.unit_id % 4) {
      case 0: u.freez(); break;
      case 1: u.slow(); break;
      case 2: u.fire_action(1, "sejil_fire"); break;
      default: u.health *= 0.5f; u.heal(5); break;
    }
  };
}

class strike_showcase : public engine::component {
public:
  engine::ref<aimanager> director;
  void on_start() override { invoke(&strike_showcase::fly, std::atof(std::getenv("SEPAR_SHOWCASE_STRIKE"))); }
  void fly() {
    aimanager* d = director.get();
    battle_hud* ui = d ? d->myui.get() : nullptr;
    const strct_missile_details* r = ui ? find_missile_record(ui->all_items, "f14") : nullptr;
    if (!r || !d->pos_start_f14 || !d->pos_end_f14) return;
    air_strike_order order;
    order.bomb = make_missile_templates(owner_world(), *r).missile;
    order.start = d->pos_start_f14->position();
    order.target_end = d->pos_end_f14->position();
    order.hit = {0, 0, -10.83f};
    for (int i = 0; i < 6; ++i) order.hit_bomb.push_back({-25.f + 10.f * float(i), 0, -10.83f});
    order.uniqkey = r->uniq_key;
    order.speed = r->speed;
    order.damage = r->damage;
    order.radius = r->radius;
    fly_air_strike(owner_world(), make_f14_prefab(owner_world()), order);
  }
};

void with_showcase(engine::world& w, const battle_scene_options& options) {
  const battle_scene scene = make_battle_scene(w, options);
  aimanager* d = scene.director.get();
  if (!d) return;
  showcase_specials(*d);
  showcase_states(*d);
  if (std::getenv("SEPAR_SHOWCASE_STRIKE")) w.create("strike_showcase").add<strike_showcase>().director = scene.director;
}

}  // namespace

void register_scenes(engine::world& w, bool self_playing) {
  auto& s = w.scenes();
  s.set_builder(engine::scene_manager::start_up, "start-up", build_startup_scene);
  s.set_builder(engine::scene_manager::menu, "menu", build_menu_scene);
  const battle_scene_options battle =
      self_playing ? battle_scene_options::self_playing() : battle_scene_options::played();
  s.set_builder(engine::scene_manager::battle, "battle", [battle](engine::world& w) { with_showcase(w, battle); });
  s.set_builder(demo_scene_index, "demo", build_demo_scene);
}

}  // namespace game
