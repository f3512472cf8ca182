/*
 * Flattens the game's content and catalogue figures into plain tables of missile and enemy kinds,
 * then answers lookups on them by exact match. make_knowledge copies each value once, so later
 * changes to the content do not reach the bot. The lookups scan from the front and return pointers
 * into the tables' vectors, or null when nothing matches; adding to a vector afterwards can leave
 * such pointers dangling.
 */
#include "tools/bot/bot_knowledge.hpp"

#include <algorithm>

namespace bot {

// For anti_air, listed_only turns the meaning of the list round: with kinds {a}, true stops just
// a, while false lets a through and stops the rest. A radar or missile_grabber ignores the list
// and counts as stopping every kind.
bool guard::stops(const std::string& missile) const {
  const bool listed = std::find(kinds.begin(), kinds.end(), missile) != kinds.end();
  if (type == "anti_air") return listed_only ? listed : !listed;
  if (type == "laser") return listed;
  return diverts();
}

const missile_kind* knowledge::missile(const std::string& id) const {
  for (const auto& m : missiles)
    if (m.id == id) return &m;
  return nullptr;
}

const enemy_info* knowledge::enemy(const std::string& key) const {
  for (const auto& e : enemies)
    if (e.key == key) return &e;
  return nullptr;
}

const enemy_info* knowledge::enemy_by_name(const std::string& displayname) const {
  for (const auto& e : enemies)
    if (e.displayname == displayname) return &e;
  return nullptr;
}

knowledge make_knowledge(const game::game_content& content, const std::vector<game::strct_missile_details>& figures,
                         const std::vector<game::strct_enemy_data>& enemy_figures, glm::vec3 missile_spawn,
                         float border_z, float retreat_z) {
  knowledge k;
  k.missile_spawn = missile_spawn;
  k.border_z = border_z;
  k.retreat_z = retreat_z;
  for (const auto& r : figures) {
    missile_kind m;
    m.id = r.uniq_key;
    m.displayname = r.displayname;
    m.damage = r.damage;
    m.radius = r.radius;
    // The floor of 1 keeps a zero or negative speed out of later flight-time sums.
    m.speed = std::max(r.speed, 1.f);
    m.extra = r.extera_damage;
    m.fuel = std::max(r.power_need, 0);
    m.multiply = std::max(r.multiply, 1);
    m.pack = r.give_count_missile;
    m.price = r.nm_money_need;
    m.stars = r.nm_diamond_need;
    m.guided = r.is_follower;
    m.torpedo = r.is_ajdar;
    m.vertical = r.is_vertical;
    m.air_strike = r.is_aircraft;
    m.external = r.must_externalbuy;
    const auto& w = r.warhead;
    if (w.must_create_muti_explode) m.submunitions = w.nm_multi_explode;
    // When a warhead has both flags, the mine count replaces the cluster count; they are not
    // added.
    if (w.must_create_mine) m.submunitions = w.nm_mine;
    m.slows = w.is_slower;
    m.freezes = w.is_electricbomb;
    m.fire = w.must_create_fire;
    m.drone = w.is_dron;
    k.missiles.push_back(m);
  }
  for (const auto& kind : content.enemies) {
    enemy_info e;
    e.key = kind.key;
    e.displayname = kind.description.displayname;
    e.maxhealth = kind.catalogue.maxhealth;
    e.speed = kind.catalogue.speed;
    e.score = kind.catalogue.score;
    // The three figures are replaced together; without a matching record the content's own values
    // stay, and with several the last one wins.
    for (const auto& f : enemy_figures)
      if (f.uniqe_name == kind.key) e.maxhealth = f.maxhealth, e.speed = f.speed, e.score = f.score;
    e.ambulance = kind.flags.is_ambulance;
    e.submarine = kind.flags.is_submarine;
    e.stop_and_go = kind.flags.is_jeep;
    for (const auto& q : kind.equipment) {
      if (q.type != "anti_air" && q.type != "laser" && q.type != "radar" && q.type != "missile_grabber") continue;
      guard g;
      g.type = q.type;
      g.range = q.range;
      g.kinds = q.type == "laser" ? q.item_can_destroy : q.nm_selected;
      g.listed_only = q.only_item_can;
      e.guards.push_back(g);
    }
    e.ship = kind.family == "sea";
    e.aircraft = kind.model.altitude > 0;
    e.commander = kind.family == "commander";
    k.enemies.push_back(e);
  }
  return k;
}

}  // namespace bot
