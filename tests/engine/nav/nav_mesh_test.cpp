#include "engine/nav/nav_mesh.hpp"

#include <DetourNavMesh.h>
#include <gtest/gtest.h>

#include <cstring>

#include "tests/engine/nav/nav_test_world.hpp"

namespace engine {
namespace {

using nav_test::battlefield;
using nav_test::walled_field;

// Every tile of two meshes, bytes, refs and place in the table alike.
void expect_same_tiles(const nav_mesh& a, const nav_mesh& b) {
  const dtNavMesh& da = *a.detour();
  const dtNavMesh& db = *b.detour();
  ASSERT_EQ(da.getMaxTiles(), db.getMaxTiles());
  for (int i = 0; i < da.getMaxTiles(); ++i) {
    const dtMeshTile* ta = da.getTile(i);
    const dtMeshTile* tb = db.getTile(i);
    ASSERT_EQ(ta->dataSize, tb->dataSize) << i;
    EXPECT_EQ(da.getTileRef(ta), db.getTileRef(tb)) << i;
    if (ta->dataSize > 0) EXPECT_EQ(std::memcmp(ta->data, tb->data, size_t(ta->dataSize)), 0) << i;
  }
}

TEST(NavMesh, BuildFailsWithoutGeometry) { EXPECT_EQ(nav_mesh_builder{}.build(), nullptr); }

TEST(NavMesh, AreasMapToDistinctIdsAndFlags) {
  walled_field w;
  ASSERT_NE(w.mesh, nullptr);
  const auto areas = w.mesh->areas();
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_NE(areas[0].id, areas[1].id);
  EXPECT_EQ(areas[0].flag & areas[1].flag, 0);
  EXPECT_EQ(w.mesh->area_flags({"ground", "water"}), areas[0].flag | areas[1].flag);
  EXPECT_EQ(w.mesh->area_flags({}), areas[0].flag | areas[1].flag);
  EXPECT_FALSE(w.mesh->area_flags({"lava"}).has_value());
}

TEST(NavMesh, NearestPointHonoursDistanceAndArea) {
  walled_field w;
  struct probe {
    const char* what;
    glm::vec3 p;
    float max_distance;
    const char* area;
    bool found;
  };
  // The mesh edge is eroded by the agent radius, so its corner sits at about (0.5, 0, 0.5).
  const probe probes[] = {
      {"just above ground", {10.0f, 0.4f, 10.0f}, 1.0f, "ground", true},
      {"too high above ground", {10.0f, 3.0f, 10.0f}, 2.0f, "ground", false},
      {"in the search box corner but too far", {-1.0f, 0.0f, -1.0f}, 1.8f, "ground", false},
      {"off the corner within reach", {-1.0f, 0.0f, -1.0f}, 2.5f, "ground", true},
      {"inside the wall footprint", {20.0f, 0.0f, 8.0f}, 1.0f, "ground", false},
      {"beside the wall", {20.0f, 0.0f, 8.0f}, 2.5f, "ground", true},
      {"ground point, water wanted, lane too far", {10.0f, 0.0f, 10.0f}, 5.0f, "water", false},
      {"ground point, water wanted, lane near", {10.0f, 0.0f, 18.0f}, 3.0f, "water", true},
      {"unknown area", {10.0f, 0.0f, 10.0f}, 5.0f, "lava", false},
  };
  for (const probe& c : probes) {
    SCOPED_TRACE(c.what);
    const auto hit = w.mesh->nearest_point(c.p, c.max_distance, c.area);
    ASSERT_EQ(hit.has_value(), c.found);
    if (!hit) continue;
    EXPECT_LE(glm::distance(*hit, c.p), c.max_distance);
    if (std::string_view(c.area) == "water") {
      EXPECT_GE(hit->z, 20.0f - 1e-3f);
    }
    if (std::string_view(c.area) == "ground") {
      EXPECT_LE(hit->z, 20.0f + 1e-3f);
    }
  }
}

TEST(NavMesh, PathKeepsToItsAreas) {
  walled_field w;
  const glm::vec3 a{5.0f, 0.0f, 8.0f}, b{35.0f, 0.0f, 8.0f};
  const auto all = w.mesh->find_path(a, b);
  ASSERT_TRUE(all);
  EXPECT_FALSE(all->partial);
  // Around the wall: through the gap at z 15..20 (or the water), well over the 30 straight.
  EXPECT_GT(all->length(), 33.0f);
  for (glm::vec3 p : all->points) {
    const bool in_wall = p.x > walled_field::wall_min.x && p.x < walled_field::wall_max.x &&
                         p.z > walled_field::wall_min.y && p.z < walled_field::wall_max.y;
    EXPECT_FALSE(in_wall) << p.x << "," << p.z;
  }

  const auto ground = w.mesh->find_path(a, b, {"ground"});
  ASSERT_TRUE(ground);
  for (glm::vec3 p : ground->points) EXPECT_LE(p.z, 20.0f + 1e-3f);

  // Water only: neither end is on water, so there is nothing to walk.
  EXPECT_FALSE(w.mesh->find_path(a, b, {"water"}));
  const auto lane = w.mesh->find_path({2.0f, 0.0f, 23.0f}, {38.0f, 0.0f, 23.0f}, {"water"});
  ASSERT_TRUE(lane);
  for (glm::vec3 p : lane->points) EXPECT_GE(p.z, 20.0f - 1e-3f);
}

TEST(NavMesh, SwitchingAnObstacleOffOpensAShortcutAndOnClosesIt) {
  walled_field w;
  const glm::vec3 a{5.0f, 0.0f, 8.0f}, b{35.0f, 0.0f, 8.0f};
  const float around = w.mesh->find_path(a, b, {"ground"})->length();
  const auto gen = w.mesh->generation();

  ASSERT_TRUE(w.mesh->set_obstacle_enabled(w.wall, false));
  EXPECT_GT(w.mesh->generation(), gen);
  EXPECT_EQ(w.mesh->obstacle_enabled(w.wall), false);
  const auto straight = w.mesh->find_path(a, b, {"ground"});
  ASSERT_TRUE(straight);
  EXPECT_NEAR(straight->length(), 30.0f, 0.05f);
  EXPECT_LT(straight->length(), around - 3.0f);
  EXPECT_TRUE(w.mesh->nearest_point({20.0f, 0.0f, 8.0f}, 0.5f, "ground"));

  ASSERT_TRUE(w.mesh->set_obstacle_enabled(w.wall, true));
  EXPECT_NEAR(w.mesh->find_path(a, b, {"ground"})->length(), around, 0.01f);
  EXPECT_FALSE(w.mesh->set_obstacle_enabled(nav_obstacle_id{99}, false));
}

// The process remembers the last mesh built; the same input again gets that mesh's tiles,
// which must be the mesh a build would make, before and after obstacles switch.
TEST(NavMesh, TheSameInputBuiltAgainIsTheSameMesh) {
  walled_field other;  // so that the first battlefield below is built, not remembered
  battlefield built, again;
  ASSERT_TRUE(built.mesh && again.mesh);
  expect_same_tiles(*built.mesh, *again.mesh);
  const glm::vec3 a{10.0f, 0.0f, 20.0f}, b{130.0f, 0.0f, 40.0f};
  EXPECT_EQ(built.mesh->find_path(a, b)->points, again.mesh->find_path(a, b)->points);
  for (auto* f : {&built, &again}) ASSERT_TRUE(f->mesh->set_obstacles_enabled(f->obstacles, false));
  expect_same_tiles(*built.mesh, *again.mesh);
  EXPECT_EQ(built.mesh->find_path(a, b)->points, again.mesh->find_path(a, b)->points);

  // One obstacle off from the start is another input.
  walled_field closed;
  nav_mesh_builder open_builder;
  nav_test::add_quad(open_builder, {0.0f, 0.0f}, {40.0f, 20.0f}, 0.0f, "ground");
  nav_test::add_quad(open_builder, {0.0f, 20.0f}, {40.0f, 26.0f}, 0.0f, "water");
  open_builder.add_obstacle(nav_box{{20.0f, 1.0f, 8.0f}, {1.0f, 1.0f, 7.0f}}, false);
  const auto open = open_builder.build();
  const glm::vec3 from{5.0f, 0.0f, 8.0f}, to{35.0f, 0.0f, 8.0f};
  EXPECT_LT(open->find_path(from, to, {"ground"})->length(), closed.mesh->find_path(from, to, {"ground"})->length() - 3.0f);
}

TEST(NavMesh, ObstacleLidLeavesNoIsland) {
  // The obstacle's own geometry is in the soup: a closed 6x6x3 block. Its lid is flat and big
  // enough to walk, so unless the footprint is carved before erosion it would become an island.
  nav_mesh_builder b;
  nav_test::add_quad(b, {0.0f, 0.0f}, {30.0f, 30.0f}, 0.0f, "ground");
  nav_test::add_quad(b, {12.0f, 12.0f}, {18.0f, 18.0f}, 3.0f, "ground");
  b.add_obstacle(nav_box{{15.0f, 1.5f, 15.0f}, {3.0f, 1.5f, 3.0f}});
  const auto mesh = b.build();
  ASSERT_NE(mesh, nullptr);
  EXPECT_FALSE(mesh->nearest_point({15.0f, 3.0f, 15.0f}, 2.0f, "ground"));
}

TEST(NavMesh, CylinderAndTiltedBoxCarve) {
  nav_mesh_builder b;
  nav_test::add_quad(b, {0.0f, 0.0f}, {40.0f, 40.0f}, 0.0f, "ground");
  b.add_obstacle(nav_cylinder{{10.0f, 0.0f, 10.0f}, 2.0f, 3.0f});
  // A 10 x 1 plank turned 45 degrees about y: its footprint runs diagonally.
  b.add_obstacle(nav_box{{30.0f, 0.5f, 30.0f},
                         {5.0f, 0.5f, 0.5f},
                         glm::angleAxis(glm::radians(45.0f), glm::vec3{0, 1, 0})});
  const auto mesh = b.build();
  ASSERT_NE(mesh, nullptr);
  EXPECT_FALSE(mesh->nearest_point({10.0f, 0.0f, 10.0f}, 2.0f, "ground"));
  EXPECT_TRUE(mesh->nearest_point({10.0f, 0.0f, 10.0f}, 3.0f, "ground"));
  EXPECT_FALSE(mesh->nearest_point({33.0f, 0.0f, 27.0f}, 0.5f, "ground"));  // on the diagonal
  EXPECT_TRUE(mesh->nearest_point({33.0f, 0.0f, 33.0f}, 0.5f, "ground"));   // off it
}

}  // namespace
}  // namespace engine
