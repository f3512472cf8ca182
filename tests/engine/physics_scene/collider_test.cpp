/*
 * Checks how colliders report trigger contacts and answer spatial queries while a world is driven
 * frame by frame. The fixture places spheres in a world that has a physics system, and a listening
 * component turns each callback into a string, so a test can count what was heard by prefix.
 * Contacts are worked out in fixed steps, so a moved, deactivated or destroyed object shows its
 * effect only after some frames have run.
 */
#include <gtest/gtest.h>

#include "engine/physics/collider.hpp"

using namespace engine;

namespace {

void run(world& w, int frames) {
  for (int i = 0; i < frames; ++i) w.frame(1.0 / 60.0);
}

struct zone_listener : component {
  std::vector<std::string> heard;
  bool destroy_self_on_enter = false;
  void on_trigger_enter(const trigger_contact& c) override {
    // The other collider can be null; the "?" keeps the entry countable under "enter" without
    // reading through the pointer.
    heard.push_back("enter " + (c.other ? c.other->owner().name : std::string("?")));
    if (destroy_self_on_enter) owner_world().destroy(owner());
  }
  void on_trigger_stay(const trigger_contact&) override { heard.push_back("stay"); }
  void on_trigger_exit(const trigger_contact& c) override {
    // The reason is written as its integer, so tests build the same prefix from exit_reason. The
    // last word tells whether the other collider could still be reached.
    heard.push_back("exit " + std::to_string(int(c.reason)) + (c.other ? " alive" : " gone"));
  }
};

struct fixture {
  world w;
  // Declared after w because its initializer uses w; members are built in declaration order.
  physics_system& physics = w.add_system<physics_system>(w);

  object& sphere(const std::string& name, glm::vec3 at, float r, bool trigger) {
    object& o = w.create(name);
    o.set_position(at);
    auto& c = o.add<collider>();
    c.geometry = sphere_shape{{0, 0, 0}, r};
    c.is_trigger = trigger;
    c.refresh();
    return o;
  }
};

int count(const std::vector<std::string>& v, const std::string& prefix) {
  int n = 0;
  // rfind with position 0 can match only at the start, which makes it a prefix test.
  for (auto& s : v) n += s.rfind(prefix, 0) == 0;
  return n;
}

}  // namespace

TEST(physics_scene, enter_stay_exit_follow_fixed_steps_and_pause) {
  fixture f;
  object& zone = f.sphere("border", {0, 0, 0}, 2, true);
  auto& heard = zone.add<zone_listener>().heard;
  // The centres are 10 apart and the radii add up to 2.5, so nothing may be heard yet.
  object& unit = f.sphere("unit", {10, 0, 0}, 0.5f, false);
  run(f.w, 6);
  EXPECT_TRUE(heard.empty());

  unit.set_position({1, 0, 0});
  run(f.w, 6);  // 0.1 s: five fixed steps
  EXPECT_EQ(count(heard, "enter unit"), 1);
  // Of the five steps the first reports the enter and the other four a stay.
  EXPECT_EQ(count(heard, "stay"), 4);

  f.w.clock().set_time_scale(0);
  size_t before = heard.size();
  run(f.w, 60);
  EXPECT_EQ(heard.size(), before) << "no fixed steps while paused";
  f.w.clock().set_time_scale(1);

  unit.set_position({10, 0, 0});
  // Two frames last about 0.033 s, longer than one 0.02 s step, so the exit has been reported.
  run(f.w, 2);
  EXPECT_EQ(count(heard, "exit " + std::to_string(int(exit_reason::left))), 1);
}

TEST(physics_scene, deactivation_and_destruction_give_the_other_side_its_exit) {
  fixture f;
  object& zone = f.sphere("border", {0, 0, 0}, 2, true);
  auto& heard = zone.add<zone_listener>().heard;
  object& a = f.sphere("a", {1, 0, 0}, 0.5f, false);
  object& b = f.sphere("b", {-1, 0, 0}, 0.5f, false);
  run(f.w, 2);
  ASSERT_EQ(count(heard, "enter"), 2);

  heard.clear();
  a.set_active(false);
  f.w.destroy(b);
  run(f.w, 3);
  // A deactivated object still exists, so its exit must say "alive"; the destroyed one is matched
  // by reason alone.
  EXPECT_EQ(count(heard, "exit " + std::to_string(int(exit_reason::deactivated)) + " alive"), 1);
  EXPECT_EQ(count(heard, "exit " + std::to_string(int(exit_reason::destroyed))), 1);
}

TEST(physics_scene, destroying_itself_inside_its_own_callback_is_safe) {
  fixture f;
  object& unit = f.sphere("unit", {0, 0, 0}, 0.5f, false);
  auto& unit_heard = unit.add<zone_listener>().heard;
  object& zone = f.sphere("mine", {0.5f, 0, 0}, 1, true);
  auto& mine = zone.add<zone_listener>();
  mine.destroy_self_on_enter = true;
  auto mine_handle = zone.handle();
  run(f.w, 4);
  EXPECT_FALSE(mine_handle);
  // The unit must get both its enter and its exit, although the zone destroys itself during its
  // own enter.
  EXPECT_EQ(count(unit_heard, "enter mine"), 1);
  EXPECT_EQ(count(unit_heard, "exit " + std::to_string(int(exit_reason::destroyed))), 1);
}

TEST(physics_scene, queries_follow_objects_and_layer_masks) {
  fixture f;
  object& ground = f.w.create("ground");
  ground.layer = *f.physics.layers().find("ground");
  auto& gc = ground.add<collider>();
  gc.geometry = box_shape{{0, -0.5f, 0}, {50, 0.5f, 50}};
  gc.refresh();
  object& volume = f.sphere("volume", {0, 0, 0}, 5, true);
  (void)volume;
  object& unit = f.sphere("unit", {3, 0, 0}, 0.5f, false);
  run(f.w, 2);

  // The launcher's aim: straight down onto the ground, through the trigger volume.
  auto hit = f.physics.raycast({2, 10, 2}, {0, -1, 0}, 100, f.physics.mask({"ground"}));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->hit_object, &ground);
  // The box is centred at y = -0.5 with half height 0.5, so its top lies at 0.
  EXPECT_NEAR(hit->point.y, 0, 1e-4);
  EXPECT_FALSE(f.physics.raycast({2, 10, 2}, {0, -1, 0}, 100, f.physics.mask({"water"})));

  auto near = f.physics.overlap_sphere({3, 0, 0}, 1, layer_bit(0));
  ASSERT_EQ(near.size(), 1u);
  EXPECT_EQ(&near[0]->owner(), &unit);
  // The extra argument lets triggers in: the volume of radius 5 also reaches this sphere. The
  // ground touches it too, but its layer is outside the mask.
  EXPECT_EQ(f.physics.overlap_sphere({3, 0, 0}, 1, layer_bit(0), true).size(), 2u);

  unit.set_position({20, 0, 0});
  run(f.w, 2);
  EXPECT_TRUE(f.physics.overlap_sphere({3, 0, 0}, 1, layer_bit(0)).empty());
}
