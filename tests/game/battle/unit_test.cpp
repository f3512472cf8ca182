/*
 * Follows single units through a running battle: how they take damage, split, explode, repair
 * themselves, move and die, and what that pays or costs the player. A test starts a level from a
 * design, usually places its own units at fixed points and hits them directly with a named missile
 * kind. It then reads the result from the unit, the logged events, the stored preferences and the
 * world. Effects of a hit are checked straight after it, while anything that takes time needs
 * run() first.
 */
#include "battle_fixture.hpp"

#include <set>

#include "engine/core/mover.hpp"
#include "game/battle/level/battlefield_objects.hpp"
#include "game/battle/level/health_bar_mngr.hpp"
#include "game/data/safe_calculator.hpp"

using namespace game;
using namespace game::test;

namespace {
// No unit kinds are listed in either design, so the tests can count units and events without
// others joining in.
const std::string quiet_land = design(0, {}, {}, {}, 600);
const std::string quiet_sea = design(5, {}, {}, {}, 600);

// Gives null for a unit without a model, and its callers use the result unchecked, so it suits
// only units known to have one.
engine::mesh_renderer* look_of(ai_movement& u) {
  return u.model_base ? u.model_base->get<engine::mesh_renderer>() : nullptr;
}
}  // namespace

class unit_test : public battle_test {};

TEST_F(unit_test, takes_from_the_profile_figures_and_halves_its_speed_below_half_health) {
  start(quiet_land);
  ai_movement& truck = place("truck", {-8, 0, 20});
  EXPECT_FLOAT_EQ(truck.maxhealth, 100.f);
  EXPECT_FLOAT_EQ(truck.health, 100.f);
  EXPECT_EQ(truck.score, 20);
  EXPECT_FLOAT_EQ(truck.agent->speed(), 7.f);
  // Taken before the first hit, as the undamaged look that the second truck is compared with
  // later.
  const auto clean = look_of(truck)->materials[0].texture;

  truck.take_damage(30, "oghab");
  EXPECT_FLOAT_EQ(truck.health, 70.f);
  EXPECT_FLOAT_EQ(truck.agent->speed(), 7.f);
  EXPECT_FALSE(truck.damage_mat_activated);
  // Damage adds up to 60, leaving 40 of 100. That is the first time the truck is below half, so
  // speed drops from 7 to 3.5 and the damaged look comes on.
  truck.take_damage(30, "oghab");
  EXPECT_FLOAT_EQ(truck.health, 40.f);
  EXPECT_FLOAT_EQ(truck.agent->speed(), 3.5f);
  EXPECT_TRUE(truck.damage_mat_activated);
  EXPECT_TRUE(truck.damaged_partilce->active_self());
  EXPECT_EQ(look_of(truck)->materials[0].texture, truck.Texture_damage);
  ai_movement& other = place("truck", {8, 0, 20});
  EXPECT_EQ(look_of(other)->materials[0].texture, clean) << "each unit has its own materials";
  // With 40 of 100 health left, the missing 0.6 of the width is taken off the right side.
  EXPECT_FLOAT_EQ(truck.my_healthbar->percent_right, -truck.my_healthbar->bg_width * 0.6f);
}

TEST_F(unit_test, a_repeater_splits_into_two_smaller_faster_halves_once) {
  start(quiet_land, 0, {{"splitter", 20, 100, 6}});
  ai_movement& s = place("splitter", {-8, 0, 20});
  // Place, speed and scale are noted before the hit, because the splitter is replaced by its
  // halves and these are what the halves are measured against.
  const glm::vec3 at = s.owner().position();
  const float speed = s.agent->speed();
  const glm::vec3 scale = s.model_base->local_scale;
  s.take_damage(40, "fajr");
  s.take_damage(40, "fajr");  // the same blast's second collider: the original is gone
  EXPECT_TRUE(s.gone());
  auto halves = units("splitter");
  ASSERT_EQ(halves.size(), 2u);
  std::vector<float> xs;
  for (ai_movement* h : halves) {
    // The hit is taken off before the split: 100 - 40 = 60, shared as 30 each.
    EXPECT_FLOAT_EQ(h->health, 30.f);
    EXPECT_NEAR(h->owner().position().z, at.z, 0.3f);
    xs.push_back(h->owner().position().x - at.x);
    EXPECT_FLOAT_EQ(h->model_base->local_scale.x, scale.x * 0.9f);
    EXPECT_FLOAT_EQ(h->agent->speed(), speed * 1.4f);
    // The halves keep the flag, so a half can split again when it is hit in turn.
    EXPECT_TRUE(h->flags.is_repeater);
    EXPECT_EQ(h->target, s.target);
  }
  // Sorted so that the check doesn't depend on the order in which the halves are listed.
  std::sort(xs.begin(), xs.end());
  EXPECT_NEAR(xs[0], -5.f, 0.3f);
  EXPECT_NEAR(xs[1], 5.f, 0.3f);
  // Two hits were dealt but one is logged: the second found the original already gone and did
  // nothing.
  EXPECT_EQ(events("damage").size(), 1u);
  // Running on shows that the original stays gone and that the halves don't split without a hit.
  run(0.1);
  EXPECT_EQ(units("splitter").size(), 2u);
}

TEST_F(unit_test, a_repeater_without_a_vehicle_template_takes_the_hit_whole) {
  start(quiet_sea);
  ai_movement& boat = place("boat", {-8, 0, 20});
  // The flag is set by hand on a boat, which has no vehicle template to build halves from. The hit
  // then falls on the boat as usual, 80 - 30 = 50, instead of destroying it with nothing in its
  // place.
  boat.flags.is_repeater = true;
  boat.take_damage(30, "hoot");
  EXPECT_FALSE(boat.gone());
  EXPECT_FLOAT_EQ(boat.health, 50.f);
  EXPECT_TRUE(units("boat").size() == 1);
}

TEST_F(unit_test, a_submarine_only_takes_torpedoes) {
  start(quiet_sea);
  ai_movement& sub = place("submarine", {-8, 0, 20});
  ASSERT_TRUE(sub.agent->on_mesh()) << "ships walk the water";
  // The wrong weapon costs no health at all, but the player gets a message saying why.
  sub.take_damage(70, "fajr");
  EXPECT_FLOAT_EQ(sub.health, 300.f);
  ASSERT_EQ(events("message").size(), 1u);
  EXPECT_EQ(events("message")[0]["text"], "این دشمن فقط با اژدر نابود میشود");
  // A torpedo kind does its full damage: 300 - 120 = 180.
  sub.take_damage(120, "hoot");
  EXPECT_FLOAT_EQ(sub.health, 180.f);
  EXPECT_LT(sub.model_base->position().y, -1.f) << "mostly under water";
}

TEST_F(unit_test, a_second_kill_within_the_combo_second_pays_double) {
  start(quiet_land);
  ai_movement& a = place("truck", {-8, 0, 20});
  ai_movement& b = place("truck", {8, 0, 20});
  run(1.0);  // just after a combo reset
  a.take_damage(500, "fajr");
  // 0.4 s keeps the second kill inside the same combo second as the first. A longer wait could
  // cross the next reset, and the second truck would pay the plain 20.
  run(0.4);
  b.take_damage(500, "fajr");
  auto pays = events("payout");
  ASSERT_EQ(pays.size(), 2u);
  EXPECT_EQ(pays[0]["score"], 20);
  EXPECT_EQ(pays[0]["doubled"], false);
  EXPECT_EQ(pays[1]["score"], 40);
  EXPECT_EQ(pays[1]["doubled"], true);
  // 20 for the first kill and 2 x 20 for the second make 60, and the stored match money and the
  // amount held by the HUD must agree.
  EXPECT_EQ(prefs().get_int(keys::tmpmoney), 60);
  EXPECT_EQ(hud().scormngr.money, 60);
  auto labels = w().find_with_tag("score_label");
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0]->get<score_show>()->txt, "20");
  EXPECT_EQ(labels[1]->get<score_show>()->txt, "40");
  EXPECT_EQ(labels[1]->get<score_show>()->colour, glm::vec4(1, 0, 0, 1));
  EXPECT_EQ(labels[1]->local_scale, glm::vec3(-1, 1, 1));
  EXPECT_EQ(prefs().get_int(keys::ban), 0) << "a fresh match's first payout is a valid checked change";
  // Both kills are counted twice over, once under the destroyed kind and once under the missile
  // that did it.
  EXPECT_EQ(prefs().get_int(keys::with_suffix("truck", keys::suffix_explode_in_match)), 2);
  EXPECT_EQ(prefs().get_int(keys::with_suffix("fajr", keys::suffix_item_used_in_match)), 2);
  // The second label is the younger one and lasts 1.5 + 1 = 2.5 s, so 2.6 s outlives both.
  run(2.6);
  EXPECT_TRUE(w().find_with_tag("score_label").empty()) << "labels grow for 1.5 s, stay 1 s and go";
}

TEST_F(unit_test, a_payout_into_tampered_match_money_bans_and_the_ban_is_written_in_the_log) {
  start(quiet_land);
  prefs().set_int(keys::tmpmoney, 5000);  // no check string to match
  // Flushes logged before the kill are counted, so that exactly one more can be put down to the
  // ban.
  const size_t flushes = events("flush").size();
  place("truck", {-8, 0, 20}).take_damage(500, "fajr");
  auto after = events("flush");
  ASSERT_EQ(after.size(), flushes + 1);
  EXPECT_EQ(after.back()["ok"], true);
  EXPECT_GE(after.back()["values"], 1);
  // A second store opened on the same file sees only what reached the disk, which shows that the
  // ban would survive a restart.
  engine::pref_store reread(dir_ / "profile.db");
  EXPECT_EQ(reread.get_int(keys::ban), 1);
}

TEST_F(unit_test, an_exploder_hurts_its_live_neighbours_and_exploders_chain) {
  start(quiet_land);
  // The distances carry the test: the trucks are 4 and the second tanker 5 from the first, all
  // within its blast, while the tank at 11 is beyond it. The tank is 6 from the second tanker, so
  // only a chained explosion can reach it.
  ai_movement& first = place("tanker", {0, 0, 20});
  ai_movement& near1 = place("truck", {4, 0, 20});
  ai_movement& near2 = place("truck", {-4, 0, 20});
  ai_movement& second = place("tanker", {0, 0, 25});
  ai_movement& far = place("tank", {0, 0, 31});  // 11 from the first, 6 from the second
  ai_movement& dead = place("truck", {0, 0, 16});
  // This truck is wrecked before the count below is taken, so its own hit stays out of the sum. At
  // 4 from the first tanker it would add a sixth damage event if wrecks were still hit.
  dead.take_damage(1000, "fajr");
  const size_t damage_before = events("damage").size();
  first.take_damage(1000, "fajr");
  EXPECT_TRUE(first.is_dead);
  EXPECT_TRUE(near1.is_dead && near2.is_dead);
  EXPECT_TRUE(second.is_dead) << "150 health against 180";
  EXPECT_FLOAT_EQ(far.health, 220.f - 180.f) << "reached by the second exploder only";
  EXPECT_FALSE(ai().tankeractive);
  auto damage = events("damage");
  EXPECT_EQ(damage.size() - damage_before, 5u) << "the first, its three live neighbours, the far tank";
  // The chain finishes inside the one take_damage call, with no frame run in between, so both
  // explosions are already logged. The first hit three units: the two live trucks and the second
  // tanker.
  auto blasts = events("explosion");
  ASSERT_EQ(blasts.size(), 2u);
  EXPECT_EQ(blasts[0]["units_hit"], 3);
}

TEST_F(unit_test, death_leaves_a_wreck_and_releases_the_carried_unit) {
  start(quiet_land);
  ai_movement& apc = place("apc", {-8, 0, 20});
  apc.take_damage(1000, "fajr");
  EXPECT_FALSE(apc.model_base->active_self());
  EXPECT_TRUE(apc.model_sookhte->active_self());
  EXPECT_FALSE(apc.my_healthbar->base_healthbar->active_self());
  EXPECT_TRUE(apc.agent->is_stopped());
  EXPECT_FALSE(apc.box->enabled());
  EXPECT_TRUE(apc.explosion->active_self());
  // The carried jeep appears at the moment of death and takes over the target its carrier was
  // heading for.
  auto jeeps = units("jeep");
  ASSERT_EQ(jeeps.size(), 1u);
  EXPECT_EQ(jeeps[0]->target, apc.target);
  const double killed = w().clock().time();
  // Hitting the wreck again must not log another death, which could otherwise pay the player
  // twice.
  apc.take_damage(1000, "fajr");
  EXPECT_EQ(events("death").size(), 1u) << "a wreck dies once";
  // A handle is kept because it turns false once the object is destroyed, whereas the reference
  // `apc` must not be used after that.
  engine::ref<engine::object> wreck = apc.owner().handle();
  // 7.9 s and then 0.2 s more put one check on each side of the 8 s limit.
  run(7.9);
  EXPECT_TRUE(wreck);
  run(0.2);
  EXPECT_FALSE(wreck) << "removed 8 s after death, at " << killed + 8;
}

TEST_F(unit_test, a_wrecked_ship_no_longer_blocks_the_lane) {
  start(quiet_sea);
  ai_movement& boat = place("boat", {-8, 0, 20});
  boat.take_damage(1000, "hoot");
  // An agent of radius 0 takes up no room, so ships behind can pass through the spot.
  EXPECT_FLOAT_EQ(boat.agent->radius(), 0.f);
}

TEST_F(unit_test, an_ambulance_destroyed_costs_a_crossing_and_still_pays) {
  start(quiet_land);
  // The count is read first, since the level's design sets where it starts and only the change
  // matters.
  const int before = border().enemycount;
  place("ambulance", {-8, 0, 20}).take_damage(1000, "fajr");
  EXPECT_EQ(border().enemycount, before - 1);
  EXPECT_EQ(events("message").back()["text"], "به خودروی امداد صدمه نزنید");
  EXPECT_EQ(events("payout").size(), 1u);
}

TEST_F(unit_test, in_the_special_mode_only_the_marked_kind_may_be_destroyed) {
  start(design(3, {}, {}, {}, 600, 4, {{"key_especial_enemy_for_kill", "tank"}}));
  const int before = border().enemycount;
  // The marked kind goes first and leaves the count alone, so the single step down afterwards
  // belongs to the truck.
  place("tank", {-8, 0, 20}).take_damage(1000, "fajr");
  EXPECT_EQ(border().enemycount, before);
  place("truck", {8, 0, 20}).take_damage(1000, "fajr");
  EXPECT_EQ(border().enemycount, before - 1);
  EXPECT_EQ(events("message").back()["text"], "فقط به دشمن مشخص شده آسیب بزنید");
}

TEST_F(unit_test, a_kind_whose_figures_never_arrived_stands_with_a_full_narrow_bar) {
  // All three figures of the truck are zero, as when the profile holds nothing for the kind.
  start(quiet_land, 0, {{"truck", 0, 0, 0}});
  ai_movement& truck = place("truck", {-8, 0, 20});
  EXPECT_FLOAT_EQ(truck.agent->speed(), 0.f);
  truck.take_damage(50, "fajr");
  EXPECT_FLOAT_EQ(truck.health, 0.f) << "no health to lose";
  EXPECT_TRUE(events("death").empty());
  // 6 is the narrowest bar. Nothing is taken off its right side although health is 0, because
  // without a full health there is no share to show as lost.
  EXPECT_FLOAT_EQ(truck.my_healthbar->bg_width, 6.f);
  EXPECT_FLOAT_EQ(truck.my_healthbar->percent_right, 0.f);
}

TEST_F(unit_test, self_repair_restores_the_look_but_keeps_half_speed) {
  start(quiet_land);
  ai_movement& r = place("repair_tank", {-8, 0, 20});  // 200 health
  // 200 - 110 = 90, just under half, so one repair step is enough to bring it back to the limit.
  r.take_damage(110, "fajr");
  EXPECT_TRUE(r.damage_mat_activated);
  EXPECT_FLOAT_EQ(r.agent->speed(), 2.5f);
  // Slightly more than a second, so that exactly one repair step of 10 has been made: 90 + 10 =
  // 100. Exactly half already counts as recovered, as damage shows only below it.
  run(1.02);
  EXPECT_FLOAT_EQ(r.health, 100.f);
  EXPECT_TRUE(r.is_heal);
  EXPECT_TRUE(r.my_healthbar->img_repair);
  EXPECT_FALSE(r.damage_mat_activated) << "back to half health: the look is restored";
  EXPECT_FLOAT_EQ(r.agent->speed(), 2.5f) << "the speed waits for the next speed update";
  // The missing 100 takes ten more steps of 10, about ten seconds, so 11 s is enough to fill up
  // and stop.
  run(11);
  EXPECT_FLOAT_EQ(r.health, 200.f);
  EXPECT_FALSE(r.is_heal) << "full again: the repair stops";
}

TEST_F(unit_test, the_zig_zag_destination_moves_from_the_spawn_row_to_the_target_row) {
  start(quiet_land);
  ai_movement& b = place("buggy", {-8, 0, 50});
  run(1.02);
  ASSERT_TRUE(b.agent->destination());
  // Early on the destination is still near the spawn row at z 50, even though the target row lies
  // at about -52.
  EXPECT_GT(b.agent->destination()->z, 40.f);
  run(10);
  EXPECT_NEAR(b.agent->destination()->z, -52.f, 1.f);
  // The blend between the two rows may run past 1, so it is capped before the comparison. The
  // check holds for any value of 1 or more.
  EXPECT_FLOAT_EQ(std::min(b.lrp_point, 1.f), 1.f);
}

TEST_F(unit_test, every_kind_builds_a_model_a_wreck_an_explosion_and_a_bar) {
  start(quiet_land);
  auto* render = w().find_system<engine::render_system>();
  // Points into the two template lists, which therefore must not change while the loop runs.
  std::vector<const enemy_template*> all;
  for (const auto& t : ai().model_vehicle_spawn) all.push_back(&t);
  for (const auto& t : ai().model_navy_spawn) all.push_back(&t);
  EXPECT_EQ(all.size(), 26u);
  ASSERT_TRUE(ai().spawnchalesh.build);
  // Two kinds sharing a mesh add the same id once, which leaves this set smaller than the number
  // of kinds.
  std::set<std::uint32_t> meshes;
  for (const enemy_template* t : all) {
    // Built straight from the template and inspected before a frame runs, so the parts seen are
    // those the build itself made.
    engine::object& o = w().instantiate(t->unit, {0, 0, 0}, glm::quat(1, 0, 0, 0));
    auto* u = o.get<ai_movement>();
    ASSERT_TRUE(u) << t->entry.uniqkey;
    EXPECT_EQ(o.tag, "enemy");
    auto* model = u->model_base->get<engine::mesh_renderer>();
    ASSERT_TRUE(model && model->mesh) << t->entry.uniqkey;
    meshes.insert(model->mesh.id);
    EXPECT_TRUE(u->model_sookhte && !u->model_sookhte->active_self());
    EXPECT_TRUE(u->explosion && u->explosion->get<engine::particle_emitter>());
    EXPECT_TRUE(u->my_healthbar && u->my_healthbar->bar);
    const bool aircraft = t->entry.uniqkey == "heli" || t->entry.uniqkey == "uav" || t->entry.uniqkey == "jet";
    // Aircraft are lifted through the model's local height alone, so their agent can still walk
    // the mesh below.
    if (aircraft) {
      EXPECT_GE(u->model_base->local_position.y, 8.f) << "flies above its agent";
    }
    w().destroy(o);
  }
  EXPECT_EQ(meshes.size(), all.size()) << "one model per kind";
  (void)render;
}

TEST_F(unit_test, night_units_stay_hidden_and_the_night_dims_the_light_and_sends_the_flare) {
  start(design(4, {"truck"}, {}, {}, 180, 2));
  // Long enough for the level to send at least two units of its own; this test places none.
  run(4.1);
  ASSERT_GE(units().size(), 2u);
  // The units stay present and merely have their model and bar switched off.
  for (ai_movement* u : units()) {
    EXPECT_TRUE(u->in_night);
    EXPECT_FALSE(u->model_base->active_self());
    EXPECT_FALSE(u->my_healthbar->base_healthbar->active_self());
  }
  auto* sun = w().find("mylight")->get<directional_light>();
  EXPECT_FLOAT_EQ(sun->intensity, 0.4f);
  // The night colour is given in steps of 255, so its blue part is 178 / 255, about 0.698.
  EXPECT_NEAR(sun->colour.z, 178.f / 255.f, 1e-5f);
  ASSERT_TRUE(ai().monavar->active_self());
  EXPECT_FLOAT_EQ(ai().monavar->get<engine::mover>()->velocity.x, 15.f);
}

TEST_F(unit_test, commander_roams_among_jittered_points_on_the_ground) {
  start(design(1, {}, {}, {}, 180, 4, {{"nm_must_kill", 1}, {"speed_vanet_commonder", 10.0}}));
  auto c = units("commander");
  ASSERT_EQ(c.size(), 1u);
  // Equal sizes are asserted first because the loop uses one index for both lists.
  ASSERT_EQ(c[0]->target_viraj.size(), ai().list_chalesh_viraj_point.size());
  // Each roaming point may lie up to 20 from the level point of the same index, so the order of
  // the two lists must match.
  for (size_t i = 0; i < c[0]->target_viraj.size(); ++i)
    EXPECT_LE(glm::distance(c[0]->target_viraj[i], ai().list_chalesh_viraj_point[i]->position()), 20.f);
  EXPECT_FALSE(c[0]->agent->params.auto_braking);
  const glm::vec3 start_at = c[0]->owner().position();
  run(20);
  // More than 5 from the start after 20 s shows that it really drives, since a commander standing
  // still would pass the other checks.
  EXPECT_GT(glm::distance(c[0]->owner().position(), start_at), 5.f);
  EXPECT_GT(c[0]->owner().position().z, -28.f) << "the commander never heads for the border";
}

TEST_F(unit_test, the_explosion_throws_the_loose_parts) {
  start(quiet_land);
  ai_movement& truck = place("truck", {-8, 0, 20});
  ASSERT_EQ(truck.listofrb.size(), 2u);
  // The handles are copied before the hit, so the parts can still be followed once they have left
  // the wreck.
  std::vector<engine::ref<engine::object>> parts = truck.listofrb;
  const float y0 = parts[0]->position().y;
  truck.take_damage(1000, "fajr");
  for (auto& p : parts) {
    EXPECT_TRUE(p->active_self());
    EXPECT_EQ(p->parent(), nullptr) << "thrown free of the wreck";
  }
  // The parts are already free when the hit returns, but they need a few frames to rise. 0.2 s is
  // short enough to catch them above their starting height.
  run(0.2);
  EXPECT_GT(parts[0]->position().y, y0 + 0.2f) << "pushed up by the blast";
}
