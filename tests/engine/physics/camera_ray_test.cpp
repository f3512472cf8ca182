/*
 * Tests the way from a screen pixel to a world ray and back. The picking tests turn a pixel into a
 * ray with screen_ray and cast it into a physics world with a flat floor; the last test projects
 * points of random rays back with world_to_screen and expects the same pixel. Screen y grows
 * downwards.
 */
#include "engine/physics/camera_ray.hpp"
#include "engine/physics/physics_world.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace engine {
namespace {

constexpr layer ground = 1;
constexpr layer water = 2;

camera_params looking_down() {
  camera_params cam;
  cam.position = {0, 10, 0};
  // Without rotation the camera looks along -z with +y up. Turning -90 degrees about x makes it
  // look along -y, with the top of the screen towards -z.
  cam.rotation = glm::angleAxis(glm::radians(-90.0f), glm::vec3(1, 0, 0));
  cam.fov_y_degrees = 60.0f;
  cam.aspect = 4.0f / 3.0f;
  cam.near_plane = 0.1f;
  cam.far_plane = 100.0f;
  return cam;
}

const viewport screen{0, 0, 800, 600};

class CameraPick : public ::testing::Test {
 protected:
  CameraPick() {
    collider_desc d;
    // The top face lies at y = 0, ten units below the camera.
    d.geometry = box_shape{{0, -0.5f, 0}, {100, 0.5f, 100}};
    d.layer_number = ground;
    d.user = 1;
    floor = world.add_collider(d);
    world.step();
  }

  // Empty both when the pixel gives no ray and when the ray hits nothing the mask allows.
  std::optional<raycast_hit> pick(float x, float y, layer_mask mask, bool triggers = false) {
    auto r = screen_ray(looking_down(), x, y, screen);
    if (!r) return std::nullopt;
    return world.raycast(r->origin, r->direction, r->length, mask, triggers);
  }

  physics_world world;
  collider_id floor;
};

TEST_F(CameraPick, CenterOfScreenHitsRightBelowTheCamera) {
  auto hit = pick(400, 300, layer_bit(ground));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, floor);
  EXPECT_NEAR(glm::distance(hit->point, glm::vec3(0, 0, 0)), 0.0f, 1e-4f);
  EXPECT_NEAR(glm::distance(hit->normal, glm::vec3(0, 1, 0)), 0.0f, 1e-5f);
  // The camera is at height 10 and the near plane 0.1 in front of it, which leaves 9.9 to the
  // floor.
  EXPECT_NEAR(hit->distance, 9.9f, 1e-4f) << "the ray starts on the near plane";
}

TEST_F(CameraPick, OffCenterPixelHitsThePredictedPoint) {
  // Halfway to the right edge and halfway to the top edge: x to the right of the camera, and
  // the top of the screen faces -z when looking straight down.
  const float t = std::tan(glm::radians(30.0f));
  // With tan 30 about 0.577, x is 10 * 0.5 * 0.577 * 4/3, about 3.85, and z is about -2.89.
  auto hit = pick(600, 150, layer_bit(ground));
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->point.x, 10.0f * 0.5f * t * 4.0f / 3.0f, 1e-3f);
  EXPECT_NEAR(hit->point.y, 0.0f, 1e-4f);
  EXPECT_NEAR(hit->point.z, -10.0f * 0.5f * t, 1e-3f);

  hit = pick(0, 600, layer_bit(ground));  // bottom-left corner
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->point.x, -10.0f * t * 4.0f / 3.0f, 1e-3f);
  EXPECT_NEAR(hit->point.z, 10.0f * t, 1e-3f);
}

TEST_F(CameraPick, IgnoresOtherLayersAndTriggersUnlessAsked) {
  collider_desc sea;
  // The tops are stacked under the camera: floor at 0, sea at 2.5, zone at 5.5. The nearest
  // collider that passes the filters must win, so each call below exposes one more of them. The
  // zone shares the floor's layer, so only the trigger flag hides it.
  sea.geometry = box_shape{{0, 2, 0}, {5, 0.5f, 5}};
  sea.layer_number = water;
  const collider_id sea_id = world.add_collider(sea);
  collider_desc zone;
  zone.geometry = box_shape{{0, 5, 0}, {5, 0.5f, 5}};
  zone.layer_number = ground;
  zone.trigger = true;
  const collider_id zone_id = world.add_collider(zone);

  EXPECT_EQ(pick(400, 300, layer_bit(ground))->collider, floor);
  EXPECT_EQ(pick(400, 300, layer_bit(ground) | layer_bit(water))->collider, sea_id);
  EXPECT_EQ(pick(400, 300, layer_bit(ground), true)->collider, zone_id);
  EXPECT_FALSE(pick(400, 300, layer_bit(7)));
}

TEST(ScreenRay, RoundTripsThroughTheProjectionTheRendererUses) {
  camera_params cam;
  cam.position = {3, 40, -12};
  cam.rotation = glm::angleAxis(glm::radians(25.0f), glm::vec3(0, 1, 0)) *
                 glm::angleAxis(glm::radians(-35.0f), glm::vec3(1, 0, 0));
  cam.aspect = 1280.0f / 720.0f;
  // The offset of 100, 50 exposes a conversion that forgets the viewport's origin. The random
  // ranges below cover exactly this rectangle.
  const viewport vp{100, 50, 1280, 720};
  // A fixed seed makes a failing pixel repeatable.
  std::mt19937 rng(8);
  std::uniform_real_distribution<float> sx(100, 1380);
  std::uniform_real_distribution<float> sy(50, 770);
  std::uniform_real_distribution<float> along(0.0f, 1.0f);
  for (int k = 0; k < 100; ++k) {
    const float x = sx(rng);
    const float y = sy(rng);
    const auto r = screen_ray(cam, x, y, vp);
    ASSERT_TRUE(r);
    EXPECT_NEAR(glm::length(r->direction), 1.0f, 1e-5f);
    const auto on_screen = world_to_screen(cam, r->origin + r->direction * (r->length * along(rng)), vp);
    ASSERT_TRUE(on_screen);
    EXPECT_NEAR(on_screen->x, x, 0.05f);
    EXPECT_NEAR(on_screen->y, y, 0.05f);
    // Depth runs from -1 on the near plane to 1 on the far plane, so the ray must span exactly the
    // visible range.
    EXPECT_NEAR(world_to_screen(cam, r->origin, vp)->z, -1.0f, 1e-3f);
    EXPECT_NEAR(world_to_screen(cam, r->origin + r->direction * r->length, vp)->z, 1.0f, 1e-3f);
  }
  // Subtracting the view direction gives a point one unit behind the camera, which has no place on
  // screen. A viewport of zero width likewise gives no ray.
  EXPECT_FALSE(world_to_screen(cam, cam.position - cam.rotation * glm::vec3(0, 0, -1), vp)) << "behind";
  EXPECT_FALSE(screen_ray(cam, 0, 0, viewport{0, 0, 0, 720}));
}

}  // namespace
}  // namespace engine
