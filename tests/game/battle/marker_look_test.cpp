// The launchers' target markers as the player sees them: every kind's marker, the air strike's
// above all, stands out at a phone's size, with a dark-edged ring round it.
#include "engine/physics/camera_ray.hpp"
#include "engine/render/render_system.hpp"
#include "game/battle/launch/launch_tunables.hpp"
#include "launch_fixture.hpp"

using namespace game;
using namespace game::test;

TEST_F(launch_test, every_marker_is_readable_on_the_strike_line_at_1280x720) {
  start_battle();
  bar_->naftcount = 100;
  const glm::ivec2 size{1280, 720};
  const engine::viewport vp{0, 0, float(size.x), float(size.y)};
  const engine::camera_params view = bar_->mycam.get()->get<engine::camera>()->params(size);
  for (const auto& r : hud().all_items.missiles) {
    auto& l = launcher(r.uniq_key, 5);
    press(l);
    drag_to(glm::vec3(0.f, 0.f, launch_tune::strike_line_z));
    engine::object* m = marker(l);
    ASSERT_TRUE(m && m->active_self()) << r.uniq_key;
    w().frame(1.0 / 60.0);
    const glm::vec2 across = m->get<engine::decal_view>()->look.size;
    const glm::vec3 c = m->position();
    auto left = engine::world_to_screen(view, c - glm::vec3(across.x * 0.5f, 0, 0), vp);
    auto right = engine::world_to_screen(view, c + glm::vec3(across.x * 0.5f, 0, 0), vp);
    auto near_edge = engine::world_to_screen(view, c - glm::vec3(0, 0, across.y * 0.5f), vp);
    auto far_edge = engine::world_to_screen(view, c + glm::vec3(0, 0, across.y * 0.5f), vp);
    ASSERT_TRUE(left && right && near_edge && far_edge);
    EXPECT_GE(std::abs(right->x - left->x), 40.f) << r.uniq_key;
    EXPECT_GE(std::abs(near_edge->y - far_edge->y), 20.f) << r.uniq_key << ": seen at a slant, still tall enough";
    // The outline: an opaque ring on the marker itself, so that its children stay the bomb points.
    auto* ring = m->get<engine::mesh_renderer>();
    ASSERT_TRUE(ring) << r.uniq_key;
    EXPECT_TRUE(ring->mesh) << r.uniq_key;
    ASSERT_EQ(ring->materials.size(), 1u);
    EXPECT_FALSE(ring->materials[0].transparent);
    EXPECT_EQ(ring->materials[0].base_color.w, 1.f);
    EXPECT_EQ(m->children().size(), size_t(r.is_aircraft ? r.bomb_points : 0)) << r.uniq_key;
    release_on_cancel();
    w().frame(1.0 / 60.0);
    w().destroy(l.owner());
    w().frame(1.0 / 60.0);
  }
}
