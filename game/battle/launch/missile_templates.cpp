/*
 * Turns one missile record into the missile and marker prefabs, and sets the collision rules the
 * missile relies on. The model, layer and effects are worked out once per record; the missile's
 * build function then only copies them into each new object. The warhead goes in at build time,
 * while the rest of the shot, the hit point and the heading are set afterwards on the instance.
 */
#include "game/battle/launch/missile_templates.hpp"

#include "engine/physics/collider.hpp"
#include "engine/render/render_system.hpp"
#include "game/battle/launch/missile_looks.hpp"
#include "game/battle/launch/shelikmissile.hpp"
#include "game/battle/launch/shot.hpp"

namespace game {

void decal_fit::on_late_update() {
  if (auto* d = owner().get<engine::decal_view>()) {
    const glm::vec3 s = owner().lossy_scale();
    // Computed from base each time, so scale never compounds: a 3 by 3 base under scale 2 stays 6
    // by 6 however many frames pass.
    d->look.size = base * glm::vec2(s.x, s.z);
  }
}

void effect_burst::on_start() {
  if (auto* e = owner().get<engine::particle_emitter>()) e->burst(count);
}

// Without a physics system, or if the layer can't be added, the result is 0 and the objects built
// with it sit on layer 0.
int missile_layer(engine::world& w) {
  auto* physics = w.find_system<engine::physics_system>();
  if (!physics) return 0;
  auto& layers = physics->layers();
  const auto missile = layers.add("missile");
  if (!missile) return 0;
  auto& rules = physics->collision().layer_rules();
  const auto ground = layers.find("ground"), water = layers.find("water");
  for (engine::layer l = 0; l < engine::max_layers; ++l) {
    rules.set(*missile, l, l == 0);
    // The aiming surfaces are only for rays: no trigger should hear about them.
    if (ground) rules.set(*ground, l, false);
    if (water) rules.set(*water, l, false);
  }
  return int(*missile);
}

namespace {

engine::prefab missile_prefab(engine::world& w, const strct_missile_details& r, const missile_warhead& h) {
  const missile_look look = make_missile_look(w, r);
  const int layer = missile_layer(w);
  effect_prefabs fx = make_effect_prefabs(w, r, layer);
  // Captured by value, since this runs at each instantiation, when w and r may be gone.
  return {"missile_" + r.uniq_key, [look, h, layer, fx](engine::object& root) {
            root.layer = layer;
            root.tag = "missile";
            auto& s = root.add<shelikmissile>();
            // The template carries only the warhead of the shot; a launch gives the rest.
            s.warhead = h;
            s.explos = fx.explosion;
            s.explos_sea = fx.splash;
            s.decal = fx.crater;
            s.prefab_muti_expl = fx.submunition;
            s.mine_prefab = fx.mine;
            s.prefab_fire_after = fx.fire;
            add_missile_body(root, look, s);
          }};
}

}  // namespace

// Position the missile first: the heading is taken from where its object stands at this call.
void arm_from_record(shelikmissile& s, const strct_missile_details& r, glm::vec3 hit) {
  load_shot(s, shot_of(r));
  s.hit = hit;
  s.owner().look_at(hit);
}

missile_kind_templates make_missile_templates(engine::world& w, const strct_missile_details& r) {
  missile_kind_templates t;
  t.missile = missile_prefab(w, r, warhead_of(r));
  t.marker = make_marker_prefab(w, r);
  return t;
}

}  // namespace game
