// The missile's flight, its torpedo contact and the steps of its explosion that do not depend
// on land or sea.
#include "game/battle/launch/shelikmissile.hpp"

#include "engine/physics/collider.hpp"
#include "engine/render/render_system.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/launch/launch_tunables.hpp"
#include "game/battle/launch/unit_effects.hpp"

namespace game {

void shelikmissile::on_start() {
  // A missile that never arrives goes without a blast.
  owner_world().destroy(owner(), launch_tune::missile_lifetime);
}

// The arrival test comes before the move, so a missile that lands on its point this frame explodes
// on the next one.
void shelikmissile::on_update() {
  if (exploded) return;
  engine::object& o = owner();
  // A guided missile refreshes `hit` each frame. Once the followed object is gone, `hit` keeps its
  // last position and the missile flies on to there.
  if (iam_folower)
    if (engine::object* f = obj_follow.get(); f && !f->is_destroyed()) hit = f->position();
  if (glm::distance(o.position(), hit) <= launch_tune::arrive_distance) {
    explode();
    return;
  }
  fly_toward(o, hit, speed * float(owner_world().clock().delta()));
}

// Contact matters only for torpedoes; other missiles pass through units and explode by distance to
// `hit`. A unit already gone or at zero health does not set the torpedo off.
void shelikmissile::on_trigger_enter(const engine::trigger_contact& c) {
  if (exploded || !is_ajdar || !c.other) return;
  engine::object& o = c.other->owner();
  if (o.tag != "enemy") return;
  if (auto* u = o.get<ai_movement>(); u && !u->gone() && u->health > 0) explode();
}

void shelikmissile::explode() {
  if (exploded) return;
  // Raised before the blast because arrival and contact can both lead here, and the missile's
  // object outlives this call.
  exploded = true;
  release_smoke();
  if (warhead.ihavevibrate) shake_camera();
  const glm::vec3 at = owner().position();
  // The blast functions fill this record with what they did, and the event below reports it. The
  // event comes after them because `sea_blast` also replaces `radius`, so the logged value is the
  // one really used.
  blast b;
  if (sea_mode)
    sea_blast(at, b);
  else
    land_blast(at, b);
  if (warhead.must_create_mine) b.mines = lay_mines();
  if (warhead.must_create_fire) leave_fire();
  nlohmann::ordered_json units = nlohmann::ordered_json::array();
  for (int id : b.units) units.push_back(id);
  owner_world().events().emit("explosion", {{"kind", uniqkey},
                                            {"by", "missile"},
                                            {"point", {at.x, at.y, at.z}},
                                            {"units", units},
                                            {"sea", sea_mode},
                                            {"radius", radius},
                                            {"splash", b.splash},
                                            {"submunitions", b.submunitions},
                                            {"mines", b.mines},
                                            {"fire", warhead.must_create_fire}});
  owner_world().destroy(owner());
}

// The trail is detached from the missile first; as its child it would vanish together with it. It
// then gets its own delayed removal so that the remaining smoke can fade.
void shelikmissile::release_smoke() {
  auto* smoke = mysmoke.get();
  if (!smoke) return;
  engine::object& trail = smoke->owner();
  trail.set_parent(nullptr, true);
  smoke->stop(false);
  owner_world().destroy(trail, launch_tune::smoke_linger);
}

void shelikmissile::shake_camera() {
  // The shake plays on the drawn camera, which is the battle camera.
  if (!mycam.get()) return;
  if (auto* r = owner_world().find_system<engine::render_system>())
    r->shake().start(launch_tune::shake_duration, launch_tune::shake_amplitude);
}

// Creates the object unrotated and hands it back, leaving the caller to scale it, fill its fields
// and set its lifetime.
engine::object& shelikmissile::effect(const engine::prefab& p, glm::vec3 at) {
  return owner_world().instantiate(p, at, glm::quat(1, 0, 0, 0));
}

}  // namespace game
