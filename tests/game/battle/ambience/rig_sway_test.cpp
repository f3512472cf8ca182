// The look-around rig's idle sway seen through the battle camera at 1280x720: where the player
// aims the field stands still while the rest of it sways, and a marker held on the field stays
// on the ground under the pointer however the rig moves.
#include "../launch_fixture.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/battle/ambience/drag_cam.hpp"

using namespace game;
using namespace game::test;

namespace {

class rig_sway_test : public launch_test {
protected:
  void SetUp() override {
    battle_scene_options with_rig;
    with_rig.ambience = true;
    start_battle(0, with_rig);
    ASSERT_FALSE(HasFatalFailure());
    w().frame(1.0 / 60.0);
    ASSERT_EQ(ui_->screen_size(), glm::ivec2(1280, 720));
  }
  drag_cam& rig() { return part<drag_cam>("cam_rig"); }
  engine::camera_params view() { return bar_->mycam.get()->get<engine::camera>()->params(ui_->screen_size()); }
  engine::viewport screen() {
    const glm::ivec2 s = ui_->screen_size();
    return {0, 0, float(s.x), float(s.y)};
  }
  glm::vec2 on_screen(glm::vec3 p) {
    auto s = engine::world_to_screen(view(), p, screen());
    EXPECT_TRUE(s) << p.x << " " << p.y << " " << p.z;
    return s ? glm::vec2(s->x, s->y) : glm::vec2(0.f);
  }
  // The field point under a screen point: the ray through it meets the flat ground at y 0.
  glm::vec3 ground_under(glm::vec2 px) {
    auto r = engine::screen_ray(view(), px.x, px.y, screen());
    EXPECT_TRUE(r && r->direction.y < 0);
    if (!r || r->direction.y >= 0) return glm::vec3(0.f);
    return r->origin + r->direction * (-r->origin.y / r->direction.y);
  }
  // A whole turn of the sway, in seconds.
  double sway_turn() { return 2 * 3.14159265358979 / rig().idleRotationSpeed; }
  float rig_angle() {
    const float d = std::min(1.f, std::abs(rig().owner().local_rotation.w));
    return glm::degrees(2.f * std::acos(d));
  }
  // The border's centre, and the far side where the units come in, on the ground.
  glm::vec3 border_centre() { return {border().owner().position().x, 0.f, border().owner().position().z}; }
  glm::vec3 far_side() { return {border_centre().x, 0.f, ai().jaspawnner[0].get()->position().z}; }
};

// How far a screen point strays from where it stood at rest, at most.
struct stray {
  glm::vec2 rest{0.f};
  float most = 0;
  void see(glm::vec2 p) { most = std::max(most, glm::distance(p, rest)); }
};

}  // namespace

TEST_F(rig_sway_test, the_idle_sway_leaves_the_border_in_place_and_still_swings_the_far_side) {
  // The points the player aims at: the border's centre and where the lanes cross the border.
  std::vector<glm::vec3> lanes;
  for (auto& t : ai().targettomove) lanes.push_back({t.get()->position().x, 0.f, border_centre().z});
  ASSERT_EQ(lanes.size(), 4u);
  stray centre{on_screen(border_centre())}, far{on_screen(far_side())};
  std::vector<stray> crossings;
  for (auto p : lanes) crossings.push_back({on_screen(p)});
  float most_turn = 0;
  // The idle time, then a whole turn of the sway.
  const int frames = int((rig().idleTimeLimit + sway_turn()) * 60);
  for (int i = 0; i < frames; ++i) {
    w().frame(1.0 / 60.0);
    centre.see(on_screen(border_centre()));
    far.see(on_screen(far_side()));
    for (size_t k = 0; k < lanes.size(); ++k) crossings[k].see(on_screen(lanes[k]));
    most_turn = std::max(most_turn, rig_angle());
  }
  EXPECT_GT(most_turn, 0.9f * rig().idleMaxAngle) << "the rig sways as it did";
  EXPECT_LE(centre.most, 4.f) << "px at the border's centre";
  EXPECT_GT(far.most, 40.f) << "px at the far side: the field beyond the border still moves";
  // Turned about the camera, the border strayed some 80 px and more from its rest.
  for (size_t k = 0; k < lanes.size(); ++k) EXPECT_LT(crossings[k].most, 24.f) << "px, lane at x " << lanes[k].x;
}

TEST_F(rig_sway_test, a_held_marker_stays_on_the_ground_under_the_pointer_while_the_rig_sways) {
  auto& l = launcher("oghab", 5);
  press(l);
  const glm::vec2 held = on_screen(border_centre() + glm::vec3(20, 0, 30));
  drag_to(held);
  engine::object* m = marker(l);
  ASSERT_TRUE(m && m->active_self());
  const glm::vec3 first = ground_under(held);
  float moved = 0, off = 0;
  const int frames = int((rig().idleTimeLimit + sway_turn() / 2) * 60);
  for (int i = 0; i < frames; ++i) {
    w().frame(1.0 / 60.0);  // the pointer stays where it is: no event
    const glm::vec3 under = ground_under(held);
    moved = std::max(moved, glm::distance(under, first));
    off = std::max(off, glm::distance(glm::vec2(m->position().x, m->position().z), glm::vec2(under.x, under.z)));
  }
  EXPECT_GT(moved, 2.f) << "the sway moves the ground under a still pointer";
  EXPECT_LT(off, 0.05f) << "the marker follows it";
  // And the release launches at the ground under the pointer now.
  const glm::vec3 now = ground_under(held);
  release();
  w().frame(1.0 / 60.0);
  auto launches = events("launch");
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_NEAR(launches[0]["target"][0].get<float>(), now.x, 0.05f);
  EXPECT_NEAR(launches[0]["target"][2].get<float>(), now.z, 0.05f);
}
