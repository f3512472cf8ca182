#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

#include "engine/core/join_list.hpp"
#include "engine/core/mover.hpp"
#include "engine/core/world.hpp"

using namespace engine;

namespace {

constexpr double k_frame = 1.0 / 60.0;

void run(world& w, int frames) {
  for (int i = 0; i < frames; ++i) w.frame(k_frame);
}

// Records the lifecycle calls it gets, in order.
struct recorder : component {
  std::vector<std::string>* log = nullptr;
  std::string id;
  void note(const char* what) {
    if (log) log->push_back(id + ":" + what);
  }
  void on_create() override { note("create"); }
  void on_enable() override { note("enable"); }
  void on_start() override { note("start"); }
  void on_update() override { note("update"); }
  void on_disable() override { note("disable"); }
  void on_destroy() override { note("destroy"); }
};

// Destroys its victim during its own update and then checks the handle at once.
struct killer : component {
  ref<object> victim;
  bool handle_was_dead_after_destroy = false;
  void on_update() override {
    if (object* v = victim.get()) {
      owner_world().destroy(*v);
      handle_was_dead_after_destroy = !victim;
    }
  }
};

struct counter : component {
  int updates = 0;
  void on_update() override { ++updates; }
};

}  // namespace

TEST(objects, lifecycle_runs_in_order_and_destroy_is_deferred) {
  std::vector<std::string> log;  // outlives the world, whose end still reports on_destroy
  world w;
  object& o = w.create("a");
  auto& r = o.add<recorder>();
  r.log = &log;
  r.id = "a";
  // on_create and on_enable come inside add(); the first add happened before `log` was set.
  EXPECT_TRUE(log.empty());
  run(w, 2);
  EXPECT_EQ(log, (std::vector<std::string>{"a:start", "a:update", "a:update"}));

  log.clear();
  auto h = o.handle();
  w.destroy(o);
  EXPECT_FALSE(h) << "a destroyed object reads as destroyed at once";
  EXPECT_EQ(log, (std::vector<std::string>{"a:disable"}));
  run(w, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"a:disable", "a:destroy"}));
  EXPECT_EQ(w.object_count(), 0u);
}

TEST(objects, destroying_another_object_during_update_is_safe) {
  world w;
  // The victim comes after the killer in update order, and before it, in two worlds.
  for (bool victim_first : {false, true}) {
    world w2;
    object* victim = nullptr;
    if (victim_first) victim = &w2.create("victim");
    object& k = w2.create("killer");
    if (!victim_first) victim = &w2.create("victim");
    auto& c = victim->add<counter>();
    (void)c;
    auto victim_ref = victim->handle();
    auto counter_ref = victim->get<counter>()->handle<counter>();
    auto& kc = k.add<killer>();
    kc.victim = victim_ref;
    run(w2, 3);
    EXPECT_TRUE(kc.handle_was_dead_after_destroy);
    EXPECT_FALSE(victim_ref);
    EXPECT_FALSE(counter_ref);
    EXPECT_EQ(w2.object_count(), 1u);
  }
  // A stale handle never reaches a new object that reuses the slot.
  object& a = w.create("a");
  auto old = a.handle();
  w.destroy(a);
  run(w, 1);
  object& b = w.create("b");
  EXPECT_FALSE(old);
  EXPECT_TRUE(b.handle());
}

TEST(objects, hierarchy_transform_and_look_at) {
  world w;
  object& parent = w.create("parent");
  parent.local_position = {10, 0, 0};
  parent.local_rotation = glm::angleAxis(glm::half_pi<float>(), vec3(0, 1, 0));
  object& child = w.create("child", &parent);
  child.local_position = {0, 0, 1};
  // +Z of the parent turned 90 degrees about Y is world +X.
  vec3 p = child.position();
  EXPECT_NEAR(p.x, 11, 1e-5);
  EXPECT_NEAR(p.z, 0, 1e-5);

  child.set_position({0, 5, 0});
  EXPECT_NEAR(child.position().y, 5, 1e-5);
  EXPECT_NEAR(glm::length(child.position() - vec3(0, 5, 0)), 0, 1e-4);

  object& eye = w.create("eye");
  eye.set_position({1, 2, 3});
  eye.look_at({4, 2, 7});
  vec3 f = eye.forward();
  EXPECT_NEAR(f.x, 0.6f, 1e-5);
  EXPECT_NEAR(f.z, 0.8f, 1e-5);

  // Reparenting keeps the world position by default.
  vec3 before = child.position();
  child.set_parent(nullptr);
  EXPECT_NEAR(glm::length(child.position() - before), 0, 1e-5);
  EXPECT_TRUE(parent.children().empty());
}

TEST(objects, find_by_tag_and_name_sees_only_active_live_objects) {
  world w;
  object& a = w.create("a");
  object& b = w.create("b");
  object& c = w.create("c");
  a.tag = b.tag = c.tag = "enemy";
  b.set_active(false);
  w.destroy(c);
  auto found = w.find_with_tag("enemy");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], &a);
  EXPECT_EQ(w.find("b"), nullptr);
  EXPECT_EQ(w.find("a"), &a);
}

TEST(objects, prefab_builds_a_fresh_tree_and_on_create_sees_children) {
  struct needs_child : component {
    bool saw_child = false;
    void on_create() override { saw_child = owner().find_child("turret") != nullptr; }
  };
  world w;
  prefab tank{"tank", [](object& root) {
                root.add<needs_child>();
                object& t = root.owner_world().create("turret", &root);
                t.local_position = {0, 1, 0};
              }};
  object& one = w.instantiate(tank, {5, 0, 0}, quat(1, 0, 0, 0));
  object& two = w.instantiate(tank, {-5, 0, 0}, quat(1, 0, 0, 0));
  EXPECT_TRUE(one.get<needs_child>()->saw_child);
  EXPECT_NE(one.find_child("turret"), two.find_child("turret"));
  EXPECT_NEAR(two.find_child("turret")->position().x, -5, 1e-6);
  EXPECT_NEAR(two.find_child("turret")->position().y, 1, 1e-6);
}

TEST(objects, deactivation_pauses_updates_and_reactivation_resumes) {
  std::vector<std::string> log;  // outlives the world, whose end still reports on_destroy
  world w;
  object& parent = w.create("p");
  object& child = w.create("c", &parent);
  auto& r = child.add<recorder>();
  r.log = &log;
  r.id = "c";
  run(w, 1);
  log.clear();
  parent.set_active(false);
  run(w, 2);
  parent.set_active(true);
  run(w, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"c:disable", "c:enable", "c:update"}));
}

TEST(objects, timed_destroy_and_mover_follow_game_time) {
  world w;
  object& flare = w.create("flare");
  auto& m = flare.add<mover>();
  m.velocity = {0, 0, 3};
  auto h = flare.handle();
  w.destroy(flare, 1.0);
  run(w, 30);
  EXPECT_NEAR(flare.position().z, 1.5f, 1e-4);
  w.clock().set_time_scale(0);
  run(w, 120);
  EXPECT_TRUE(h) << "paused game time holds a timed destroy";
  w.clock().set_time_scale(1);
  run(w, 31);
  EXPECT_FALSE(h);
}

TEST(objects, application_pause_and_quit_reach_every_live_component) {
  struct saver : component {
    std::vector<std::string>* log = nullptr;
    void on_application_pause(bool paused) override { log->push_back(paused ? "pause" : "resume"); }
    void on_application_quit() override { log->push_back("quit"); }
  };
  std::vector<std::string> log;
  world w;
  w.create("a").add<saver>().log = &log;
  object& off = w.create("b");
  off.add<saver>().log = &log;
  off.set_active(false);  // an inactive object hears nothing
  w.application_pause(true);
  w.application_pause(false);
  w.application_quit();
  EXPECT_EQ(log, (std::vector<std::string>{"pause", "resume", "quit"}));
}

// Activity is cached per object; every way the answer can change must reach the cache, the
// world's own writes (a prefab's root is switched off while it is built) included.
TEST(objects, activity_in_the_hierarchy_follows_every_change_above) {
  world w;
  object& a = w.create("a");
  object& b = w.create("b", &a);
  object& c = w.create("c", &b);
  object& other = w.create("other");
  auto& comp = c.add<counter>();
  EXPECT_TRUE(c.active_in_hierarchy());
  a.set_active(false);
  EXPECT_FALSE(c.active_in_hierarchy());
  EXPECT_FALSE(comp.is_active_and_enabled());
  c.set_parent(&other);  // out from under the inactive root
  EXPECT_TRUE(c.active_in_hierarchy());
  other.set_active(false);
  EXPECT_FALSE(c.active_in_hierarchy());
  c.set_parent(&b);
  a.set_active(true);
  EXPECT_TRUE(comp.is_active_and_enabled());
  comp.set_enabled(false);
  EXPECT_FALSE(comp.is_active_and_enabled());

  bool seen_inactive_while_built = false;
  prefab p{"p", [&](object& root) {
             object& leaf = root.owner_world().create("leaf", &root);
             seen_inactive_while_built = !leaf.active_in_hierarchy();
           }};
  EXPECT_TRUE(b.active_in_hierarchy());  // cached as active before the build
  object& built = w.instantiate(p, {0, 0, 0}, quat(1, 0, 0, 0), &b);
  EXPECT_TRUE(seen_inactive_while_built);
  EXPECT_TRUE(built.find_child("leaf")->active_in_hierarchy());
}

// get<T>() remembers casts by most-derived type; a second base at a non-zero offset, a type
// that is not a T, and a T reached through a derived class must all come back right, the
// second time as the first.
TEST(objects, get_finds_components_by_any_base_every_time) {
  struct tagged {
    virtual ~tagged() = default;
    int tag = 7;
  };
  struct plain : component {};
  struct base_kind : component {};
  struct mixed : base_kind, tagged {};
  world w;
  object& o = w.create("o");
  auto& p = o.add<plain>();
  auto& m = o.add<mixed>();
  object& q = w.create("q");
  q.add<plain>();
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(o.get<plain>(), &p);
    EXPECT_EQ(o.get<mixed>(), &m);
    EXPECT_EQ(o.get<base_kind>(), static_cast<base_kind*>(&m));
    ASSERT_EQ(o.get<tagged>(), static_cast<tagged*>(&m));
    EXPECT_EQ(o.get<tagged>()->tag, 7);
    EXPECT_EQ(q.get<tagged>(), nullptr);
    EXPECT_EQ(q.get<mixed>(), nullptr);
    const component* cp = &m;
    EXPECT_EQ(component_cast<tagged>(cp), static_cast<const tagged*>(&m));
    EXPECT_EQ(component_cast<base_kind>(static_cast<component*>(nullptr)), nullptr);
  }
}

namespace {
struct member : component {
  friend class join_list<member>;
  uint64_t listing_ = 0;
};
std::vector<std::string> names(const join_list<member>& l) {
  std::vector<std::string> out;
  for (const auto& e : l.entries())
    if (member* m = l.current(e)) out.push_back(m->owner().name);
  return out;
}
}  // namespace

TEST(objects, a_join_list_keeps_the_order_of_joining_through_leaves_sweeps_and_destruction) {
  world w;
  join_list<member> list;
  std::vector<member*> ms;
  for (const char* n : {"a", "b", "c"}) ms.push_back(&w.create(n).add<member>());
  for (member* m : ms) EXPECT_TRUE(list.join(*m));
  EXPECT_FALSE(list.join(*ms[0])) << "in already";
  list.leave(*ms[1]);
  EXPECT_FALSE(list.joined(*ms[1]));
  EXPECT_TRUE(list.join(*ms[1]));
  EXPECT_EQ(names(list), (std::vector<std::string>{"a", "c", "b"})) << "joining again goes to the end";

  // Enough leaving and joining again to sweep the stale entries more than once.
  for (int i = 0; i < 300; ++i) {
    list.leave(*ms[0]);
    list.join(*ms[0]);
  }
  EXPECT_EQ(names(list), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_LT(list.entries().size(), 200u);

  w.destroy(ms[2]->owner());
  run(w, 1);
  EXPECT_EQ(names(list), (std::vector<std::string>{"b", "a"}));
  const std::vector<member*> left = list.clear();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0], ms[1]);
  EXPECT_FALSE(list.joined(*ms[0]));
  EXPECT_TRUE(list.entries().empty());
}
