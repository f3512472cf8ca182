// What a missile's blast does on land and at sea, and the warheads it leaves behind.
#include "engine/physics/collider.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/launch/fire_damage.hpp"
#include "game/battle/launch/launch_tunables.hpp"
#include "game/battle/launch/mine_mngr.hpp"
#include "game/battle/launch/multi_explode.hpp"
#include "game/battle/launch/shelikmissile.hpp"
#include "game/battle/launch/unit_effects.hpp"

namespace game {

namespace {
// Enemy units stand on layer 0; a blast never reaches anything else.
constexpr engine::layer_mask unit_layer = 1;

// Without a physics system the list is empty, so a blast finds no units but still shows its
// effects.
std::vector<engine::collider*> colliders_near(engine::world& w, glm::vec3 at, float radius) {
  auto* physics = w.find_system<engine::physics_system>();
  return physics ? physics->overlap_sphere(at, radius, unit_layer) : std::vector<engine::collider*>{};
}
}  // namespace

// A warhead flagged both electric and slowing only freezes. The state is applied before the
// damage, while the unit is still there to take it.
void shelikmissile::hurt(ai_movement& u) {
  if (warhead.is_electricbomb)
    u.freez();
  else if (warhead.is_slower)
    u.slow();
  u.take_damage(damage, uniqkey);
}

void shelikmissile::sea_blast(glm::vec3 at, blast& b) {
  // At sea the shot's own radius is overwritten by a fixed one, chosen by whether this is a
  // torpedo.
  radius = is_ajdar ? launch_tune::torpedo_sea_radius : launch_tune::missile_sea_radius;
  std::vector<engine::ref<ai_movement>> found;
  for (engine::collider* c : colliders_near(owner_world(), at, radius)) {
    ai_movement* u = live_enemy(c);
    // Submarines count only for torpedoes, so another missile landing among submarines alone ends
    // as a splash. Handles are stored because hurting one unit may remove another before its turn.
    if (u && (is_ajdar || !u->flags.is_submarine)) found.push_back(u->handle<ai_movement>());
  }
  if (found.empty()) {
    b.splash = true;
    if (explos_sea.build) {
      engine::object& s = effect(explos_sea, at);
      s.local_scale = glm::vec3(scale_watersplash);
      owner_world().destroy(s, launch_tune::splash_lifetime);
    }
    return;
  }
  for (auto& h : found)
    if (ai_movement* u = h.get()) {
      b.units.push_back(u->unit_id);
      hurt(*u);
    }
  if (explos.build) effect(explos, at);
  // At sea there is one ring for the whole blast, sparing the first unit found. On land each unit
  // hurt adds its own ring: 3 units with 4 sub-munitions each give 12.
  if (warhead.must_create_muti_explode) b.submunitions += scatter(found.front());
}

void shelikmissile::land_blast(glm::vec3 at, blast& b) {
  if (decal.build) {
    engine::object& d = effect(decal, {at.x, launch_tune::crater_height, at.z});
    d.local_scale = scaledecal;
    owner_world().destroy(d, launch_tune::crater_lifetime);
  }
  if (explos.build) effect(explos, at);
  for (engine::collider* c : colliders_near(owner_world(), at, radius)) {
    ai_movement* u = live_enemy(c);
    if (!u) continue;
    // Taken before `hurt`, after which the pointer may no longer be good to use.
    engine::ref<ai_movement> spare = u->handle<ai_movement>();
    b.units.push_back(u->unit_id);
    hurt(*u);
    if (warhead.must_create_muti_explode) b.submunitions += scatter(spare);
  }
}

// Returns how many pieces were made, 0 when the warhead or its template rules them out. The pieces
// start at `hit` and deal `extera_damage`, not the missile's own damage.
int shelikmissile::scatter(engine::ref<ai_movement> spare) {
  if (warhead.muti_expl_is_active || warhead.nm_multi_explode <= 0 || !prefab_muti_expl.build) return 0;
  const int n = warhead.nm_multi_explode;
  for (int i = 0; i < n; ++i) {
    const glm::vec3 target = ring_point(hit, launch_tune::scatter_distance, i, n, launch_tune::scatter_height);
    create_submunition(owner_world(), prefab_muti_expl, hit, target, spare, uniqkey)->damage = extera_damage;
  }
  return n;
}

int shelikmissile::lay_mines() {
  if (!mine_prefab.build) return 0;
  // A count of zero or less skips the loop, so `ring_point` never divides by zero, and the result
  // is clamped to 0 for the event.
  for (int i = 0; i < warhead.nm_mine; ++i) {
    engine::object& o = effect(mine_prefab, ring_point(hit, launch_tune::mine_ring_radius, i, warhead.nm_mine, hit.y));
    if (auto* m = o.get<mine_mngr>()) {
      m->damage = extera_damage;
      m->keyitem = uniqkey;
    }
  }
  return std::max(0, warhead.nm_mine);
}

void shelikmissile::leave_fire() {
  if (!prefab_fire_after.build) return;
  engine::object& o = effect(prefab_fire_after, hit);
  // The burning area carries the missile's kind, so its damage is credited to the same key.
  if (auto* f = o.get<fire_damage>()) {
    f->keyitem = uniqkey;
    f->damage = extera_damage;
  }
  owner_world().destroy(o, launch_tune::fire_lifetime);
}

}  // namespace game
