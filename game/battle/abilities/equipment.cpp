/*
 * Makes a unit's equipment from its list of items. For a known type, equip_unit first calls
 * item_object, which creates the item on top of the unit with a "looks" child and, given a range,
 * a trigger volume; then the function for that type adds the working component and its models.
 * Models and rings go under "looks", so item_looks can hide them with the unit's model while the
 * item itself keeps working.
 */
#include "game/battle/abilities/equipment.hpp"

#include <algorithm>

#include "engine/physics/collider.hpp"
#include "engine/render/render_system.hpp"
#include "game/battle/abilities/ability_looks.hpp"
#include "game/battle/abilities/anti_item.hpp"
#include "game/battle/abilities/diverters.hpp"
#include "game/battle/abilities/healer_mngr.hpp"
#include "game/battle/abilities/laser_mngr.hpp"
#include "game/battle/abilities/tesla_mngr.hpp"
#include "game/battle/level/ai_movement.hpp"

namespace game {

namespace {

constexpr glm::vec4 metal{0.35f, 0.37f, 0.4f, 1.f};
constexpr glm::vec4 ring_hostile{1.f, 0.3f, 0.25f, 0.6f};
constexpr glm::vec4 ring_friendly{0.3f, 1.f, 0.5f, 0.6f};

// An item's models and ring show while its unit's model does: hidden at night, while hiding,
// and with the wreck. The item object itself stays active, or its volume would stop working.
class item_looks : public engine::component {
public:
  engine::ref<ai_movement> unit;
  engine::ref<engine::object> looks;
  void on_late_update() override {
    auto* u = unit.get();
    auto* l = looks.get();
    // A unit or model that is gone counts as not visible, so the looks go off with it.
    engine::object* model = u ? u->model_base.get() : nullptr;
    const bool on = model && model->active_self();
    if (l && l->active_self() != on) l->set_active(on);
  }
};

// Finds the child by name, so the item must come from item_object and the child must keep the name
// "looks".
engine::object& looks_of(engine::object& item) {
  engine::object* l = item.find_child("looks");
  assert(l && "an item object is made with its looks");
  return *l;
}

// The top of the unit's box in local height: a centre at 1 with a half extent of 0.75 gives 1.75.
// Without a collider, or with another shape, it falls back to 1.
float unit_top(const ai_movement& u) {
  const auto* c = u.box.get();
  if (!c) return 1.f;
  if (const auto* b = std::get_if<engine::box_shape>(&c->geometry)) return b->center.y + b->half_extents.y;
  return 1.f;
}

engine::object& item_object(ai_movement& u, const enemy_equipment& e) {
  engine::object& o = u.owner_world().create("equipment_" + e.type, &u.owner());
  // Set before the range ring is added below, because the ring works out its drop to the ground
  // from the item's height.
  o.local_position = {0, unit_top(u), 0};
  engine::object& looks = u.owner_world().create("looks", &o);
  auto& sync = o.add<item_looks>();
  sync.unit = u.handle<ai_movement>();
  sync.looks = looks.handle();
  // An item with no range gets no collider here, so components that wait for something to enter
  // their volume have nothing to react to.
  if (e.range > 0) {
    auto& c = o.add<engine::collider>();
    c.geometry = engine::sphere_shape{{0, 0, 0}, e.range};
    c.is_trigger = true;
    add_range_ring(looks, e.range, e.type == "healer" ? ring_friendly : ring_hostile);
  }
  return o;
}

void anti_air(ai_movement& u, engine::object& o, const enemy_equipment& e) {
  auto& gun = o.add<anti_item>();
  gun.my_ai = u.handle<ai_movement>();
  gun.only_item_can = e.only_item_can;
  gun.nm_selected = e.nm_selected;
  engine::object& base = mesh_child(looks_of(o), "base_anti_air", "ability_box", {0, 0.3f, 0}, {1.2f, 0.6f, 1.2f}, metal);
  engine::object& barrel = mesh_child(looks_of(o), "loole_anti_air", "ability_box", {0, 0.9f, 0}, {0.25f, 0.25f, 1.6f}, metal);
  gun.base_anti_air = base.handle();
  gun.loole_anti_air = barrel.handle();
  // Parented to the item and not to its looks, because the gun switches this object on and off
  // itself.
  gun.trace = line_child(o, "trace", {1.f, 0.9f, 0.4f, 1.f}, 0.15f).handle();
  if (auto* t = gun.trace.get()) {
    // line_child hands back a disabled view. The gun shows its tracer by activating the object, so
    // the view is enabled once here and the object is switched off instead.
    t->get<engine::line_view>()->set_enabled(true);
    t->set_active(false);
  }
  gun.prefab_explode = shot_down_burst();
}

void laser(ai_movement& u, engine::object& o, const enemy_equipment& e) {
  auto& l = o.add<laser_mngr>();
  l.my_ai = u.handle<ai_movement>();
  l.item_can_destroy = e.item_can_destroy;
  engine::object& barrel = mesh_child(looks_of(o), "loole_laser", "ability_box", {0, 0.5f, 0}, {0.4f, 0.4f, 1.4f}, {0.8f, 0.2f, 0.2f, 1.f});
  l.loole_laser = barrel.handle();
  l.laser_start = barrel.handle();
  // The laser keeps a handle to the line view itself, not to its object, and the view stays
  // disabled as line_child left it.
  l.laser_render = line_child(o, "laser_render", {1.f, 0.15f, 0.1f, 1.f}, 0.3f).get<engine::line_view>()->handle<engine::line_view>();
  l.prefab_explode = shot_down_burst();
}

void tesla(ai_movement& u, engine::object& o, const enemy_equipment& e) {
  auto& t = o.add<tesla_mngr>();
  t.my_ai = u.handle<ai_movement>();
  t.radius = e.radius;
  t.prefab_electric = electric_arc();
  mesh_child(looks_of(o), "coil", "ability_box", {0, 0.8f, 0}, {0.4f, 1.6f, 0.4f}, metal);
  mesh_child(looks_of(o), "coil_top", "ability_ball", {0, 1.8f, 0}, glm::vec3(0.8f), {0.5f, 0.8f, 1.f, 1.f}, true);
  // With a range, item_object has already drawn a ring. A tesla with range 0 and radius 8 gets its
  // ring of 8 here, so its reach is still visible.
  if (e.range <= 0 && e.radius > 0) add_range_ring(looks_of(o), e.radius, {0.4f, 0.7f, 1.f, 0.6f});
}

void radar(ai_movement& u, engine::object& o) {
  auto& r = o.add<radar_mngr>();
  r.my_ai = u.handle<ai_movement>();
  mesh_child(looks_of(o), "mast", "ability_box", {0, 0.5f, 0}, {0.2f, 1.f, 0.2f}, metal);
  // The radar turns the dish through this handle; the mast is a separate object and stays still.
  r.dish = mesh_child(looks_of(o), "dish", "ability_box", {0, 1.1f, 0}, {6.f, 0.6f, 0.3f}, {0.8f, 0.85f, 0.9f, 1.f}).handle();
}

void grabber(ai_movement& u, engine::object& o) {
  o.add<missile_grabber>().my_ai = u.handle<ai_movement>();
  mesh_child(looks_of(o), "magnet", "ability_ball", {0, 0.7f, 0}, glm::vec3(1.2f), {0.85f, 0.2f, 0.8f, 1.f}, true);
}

void healer(ai_movement& u, engine::object& o, const enemy_equipment& e) {
  auto& h = o.add<healer_mngr>();
  h.myai = u.handle<ai_movement>();
  h.heal_amount = e.heal_amount;
  mesh_child(looks_of(o), "cross_v", "ability_box", {0, 0.7f, 0}, {0.3f, 1.2f, 0.3f}, {0.9f, 0.1f, 0.1f, 1.f});
  mesh_child(looks_of(o), "cross_h", "ability_box", {0, 0.8f, 0}, {1.0f, 0.3f, 0.3f}, {0.9f, 0.1f, 0.1f, 1.f});
}

}  // namespace

void equip_unit(ai_movement& u, const std::vector<enemy_equipment>& items) {
  for (const auto& e : items) {
    const std::string& t = e.type;
    // Checked before item_object so that an unknown type leaves no empty item on the unit; it is
    // logged and the remaining items are still made. A new type needs a branch below as well as a
    // name here, because whatever passes this test without one ends up as a healer.
    if (t != "anti_air" && t != "laser" && t != "tesla" && t != "radar" && t != "missile_grabber" && t != "healer") {
      u.owner_world().log().warning("equipment: unknown item type '" + t + "' on " + u.uniqkey);
      continue;
    }
    engine::object& o = item_object(u, e);
    if (t == "anti_air") anti_air(u, o, e);
    else if (t == "laser") laser(u, o, e);
    else if (t == "tesla") tesla(u, o, e);
    else if (t == "radar") radar(u, o);
    else if (t == "missile_grabber") grabber(u, o);
    else healer(u, o, e);
  }
}

}  // namespace game
