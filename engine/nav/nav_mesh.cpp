/*
 * Turns triangles, named areas and obstacles into a tiled Detour mesh with Recast, answers
 * nearest-point and path queries on it, and rebuilds single tiles when obstacles are switched on
 * or off. The builder gathers a nav_input; build() copies it into a nav_mesh::state, sorts the
 * triangles into tiles and runs build_tile on each. The state keeps that input for its whole life,
 * because a later obstacle change voxelises the affected tiles again from the same triangles. The
 * tiles of the last successful build are also held process-wide under a mutex, so an equal input
 * skips Recast. Queries snap their points to polys through a filter made from area flags and costs
 * before they search.
 */
#include "engine/nav/nav_mesh.hpp"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>

#include "engine/nav/nav_detail.hpp"

namespace engine {

namespace {

// Caps both the poly corridor and the corners of the straight path. A corridor cut off here no
// longer ends at the goal poly, so find_path reports it as partial.
constexpr int max_path_polys = 2048;
// Size of the query's search node pool. A search that runs out of nodes still returns the way to
// the best node it reached.
constexpr int max_query_nodes = 4096;

// An obstacle with its derived column: a height range and xz bounds. The bounds choose which tiles
// to rebuild and let carving skip tiles the obstacle cannot touch.
struct obstacle_def {
  nav_obstacle_shape shape;
  bool enabled = true;
  std::vector<float> footprint;  // convex hull in xz (x, y, z triplets), boxes only
  float ymin = 0.0f, ymax = 0.0f;
  glm::vec2 min_xz{0.0f}, max_xz{0.0f};
};

// Twice the signed area of the triangle o, a, b: positive for a left turn, zero when collinear.
// For (0,0), (1,0), (0,1) it gives 1.
float cross2(glm::vec2 o, glm::vec2 a, glm::vec2 b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Monotone chain; a tilted box projects to up to six hull corners.
std::vector<glm::vec2> convex_hull(std::vector<glm::vec2> p) {
  // The chains below rely on this order: x first, ties broken by y.
  std::sort(p.begin(), p.end(),
            [](glm::vec2 a, glm::vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  if (p.size() < 3) return p;
  // Both chains together never need more than twice the input points.
  std::vector<glm::vec2> h(2 * p.size());
  std::size_t k = 0;
  // Lower chain, left to right. Popping on <= 0 also drops collinear and repeated points, which
  // matters because an upright box projects its eight corners onto four pairs of equal points.
  for (std::size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && cross2(h[k - 2], h[k - 1], p[i]) <= 0.0f) --k;
    h[k++] = p[i];
  }
  // Upper chain, right to left. The bound t keeps the pops from eating into the finished lower
  // chain; the rightmost point is already in place, so the walk starts one before it.
  for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross2(h[k - 2], h[k - 1], p[i - 1]) <= 0.0f) --k;
    h[k++] = p[i - 1];
  }
  // The upper chain ends by pushing the leftmost point a second time, so the last entry goes. The
  // unit square leaves k at 5 and returns 4 corners.
  h.resize(k - 1);
  return h;
}

// Works out the column once, so that switching the obstacle later costs no geometry. Cylinders
// leave the footprint empty and are carved from their shape instead.
obstacle_def make_obstacle(const nav_obstacle_shape& shape, bool enabled) {
  obstacle_def o;
  o.shape = shape;
  o.enabled = enabled;
  if (const auto* box = std::get_if<nav_box>(&shape)) {
    const glm::mat3 r = glm::mat3_cast(box->orientation);
    std::vector<glm::vec2> xz;
    o.ymin = std::numeric_limits<float>::max();
    o.ymax = std::numeric_limits<float>::lowest();
    // The three low bits of i pick the sign on each axis: i = 5 is binary 101 and gives the corner
    // (+1, -1, +1).
    for (int i = 0; i < 8; ++i) {
      const glm::vec3 corner{(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f,
                             (i & 4) ? 1.0f : -1.0f};
      const glm::vec3 w = box->center + r * (corner * box->half_extents);
      xz.emplace_back(w.x, w.z);
      o.ymin = std::min(o.ymin, w.y);
      o.ymax = std::max(o.ymax, w.y);
    }
    for (glm::vec2 c : convex_hull(xz)) {
      // Recast reads only x and z of these vertices; the height range is passed to it separately,
      // so y can stay 0.
      o.footprint.insert(o.footprint.end(), {c.x, 0.0f, c.y});
    }
    o.min_xz = glm::vec2(std::numeric_limits<float>::max());
    o.max_xz = glm::vec2(std::numeric_limits<float>::lowest());
    for (glm::vec2 c : xz) {
      o.min_xz = glm::min(o.min_xz, c);
      o.max_xz = glm::max(o.max_xz, c);
    }
  } else {
    const auto& cyl = std::get<nav_cylinder>(shape);
    o.ymin = cyl.base.y;
    o.ymax = cyl.base.y + cyl.height;
    // The vec2 holds world x and z, so its y component is a z coordinate here and wherever these
    // bounds are compared.
    o.min_xz = glm::vec2(cyl.base.x, cyl.base.z) - cyl.radius;
    o.max_xz = glm::vec2(cyl.base.x, cyl.base.z) + cyl.radius;
  }
  return o;
}

// The free function is part of the type, so the pointer carries no extra state and every early
// return in the tile steps releases what was allocated.
template <typename T, void (*Free)(T*)>
struct rc_deleter {
  void operator()(T* p) const { Free(p); }
};
template <typename T, void (*Free)(T*)>
using rc_ptr = std::unique_ptr<T, rc_deleter<T, Free>>;

// Freeing the mesh also frees the tile buffers it took over with DT_TILE_FREE_DATA.
void free_navmesh(dtNavMesh* m) { dtFreeNavMesh(m); }
void free_query(dtNavMeshQuery* q) { dtFreeNavMeshQuery(q); }

// Smallest number of bits that can index n values: 1 gives 0, 5 gives 3, 8 gives 3.
int bits_for(int n) {
  int bits = 0;
  while ((1 << bits) < n) ++bits;
  return bits;
}

using heightfield_ptr = rc_ptr<rcHeightfield, rcFreeHeightField>;
using compact_field_ptr = rc_ptr<rcCompactHeightfield, rcFreeCompactHeightfield>;
using contour_set_ptr = rc_ptr<rcContourSet, rcFreeContourSet>;
using poly_mesh_ptr = rc_ptr<rcPolyMesh, rcFreePolyMesh>;
using detail_mesh_ptr = rc_ptr<rcPolyMeshDetail, rcFreePolyMeshDetail>;

// The Recast steps of one tile. Each returns null (or false) when Recast fails.

// Drops spans an agent cannot stand on: under low overhangs, on ledges, below low ceilings.
void filter_walkable(rcContext& ctx, const rcConfig& cfg, rcHeightfield& solid) {
  // This pass adds rather than drops: an unwalkable span becomes walkable when its top is within
  // walkableClimb of the walkable span below, as with a kerb. It has to come before the ledge
  // pass, whose result it would otherwise override.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, solid);
}

// Merges the solid spans into open floor cells with neighbour links, the form that carving,
// erosion and regions work on.
compact_field_ptr compact(rcContext& ctx, const rcConfig& cfg, rcHeightfield& solid) {
  compact_field_ptr chf(rcAllocCompactHeightfield());
  if (!chf ||
      !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, solid, *chf)) {
    return nullptr;
  }
  return chf;
}

// Erodes by the agent radius and partitions what is left into regions.
bool build_regions(rcContext& ctx, const rcConfig& cfg, rcCompactHeightfield& chf) {
  // The chain stops at the first failure and its order is fixed: erosion changes which cells are
  // walkable, the distance field is measured over those cells, and the regions grow from the
  // distance field.
  return rcErodeWalkableArea(&ctx, cfg.walkableRadius, chf) && rcBuildDistanceField(&ctx, chf) &&
         rcBuildRegions(&ctx, chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea);
}

// Traces the region outlines and simplifies them. A result with no contours is still a success;
// build_tile handles it.
contour_set_ptr build_contours(rcContext& ctx, const rcConfig& cfg, rcCompactHeightfield& chf) {
  contour_set_ptr cset(rcAllocContourSet());
  if (!cset || !rcBuildContours(&ctx, chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset)) {
    return nullptr;
  }
  return cset;
}

// Each area's polys carry that area's own flag bit, so queries pick areas by include flags.
poly_mesh_ptr build_poly_mesh(rcContext& ctx, const rcConfig& cfg, rcContourSet& cset) {
  poly_mesh_ptr pmesh(rcAllocPolyMesh());
  if (!pmesh || !rcBuildPolyMesh(&ctx, cset, cfg.maxVertsPerPoly, *pmesh)) return nullptr;
  for (int i = 0; i < pmesh->npolys; ++i) {
    const unsigned char a = pmesh->areas[i];
    // Area id 1 gets flag 0x1 and id 3 gets 0x4, the same bit define_area stores in
    // nav_area::flag; the two formulas have to stay in step. An id outside the range gets 0, which
    // no include mask can match.
    pmesh->flags[i] =
        (a >= 1 && a <= nav_max_areas) ? static_cast<unsigned short>(1u << (a - 1)) : 0;
  }
  return pmesh;
}

// Samples surface heights from the compact field, so that field must outlive the poly mesh step.
detail_mesh_ptr build_detail(rcContext& ctx, const rcConfig& cfg, const rcPolyMesh& pmesh,
                             const rcCompactHeightfield& chf) {
  detail_mesh_ptr dmesh(rcAllocPolyMeshDetail());
  if (!dmesh || !rcBuildPolyMeshDetail(&ctx, pmesh, chf, cfg.detailSampleDist,
                                       cfg.detailSampleMaxError, *dmesh)) {
    return nullptr;
  }
  return dmesh;
}

}  // namespace

// Everything a build depends on. The lists only grow, tris holds three entries for each one in
// tri_area, and an obstacle's position in its list fixes its id.
struct nav_input {
  nav_build_settings settings;
  std::vector<nav_area> areas;
  std::vector<float> verts;             // x, y, z
  std::vector<int> tris;                // three vertex indices per triangle
  std::vector<unsigned char> tri_area;  // Detour area id per triangle
  std::vector<obstacle_def> obstacles;

  // The pointer leads into the vector, so adding another area can invalidate it. Null when the
  // name is unknown.
  nav_area* find_area(std::string_view name) {
    for (auto& a : areas) {
      if (a.name == name) return &a;
    }
    return nullptr;
  }
};

// Sums the straight segments between corners; zero for an empty path or a single point.
float nav_path::length() const {
  float total = 0.0f;
  for (std::size_t i = 1; i < points.size(); ++i) total += glm::distance(points[i - 1], points[i]);
  return total;
}

// ---------------------------------------------------------------------------------------------

struct nav_mesh::state {
  // The obstacles' enabled flags in here are the live ones; set_obstacles_enabled changes them and
  // the next tile build reads them.
  nav_input in;
  // Bounds of all vertices, with bmax.y raised by the agent height. The tile grid starts at bmin.
  glm::vec3 bmin{0.0f}, bmax{0.0f};
  int tiles_x = 0, tiles_z = 0;
  float tile_world = 0.0f;
  std::vector<std::vector<int>> tile_tris;  // triangle indices overlapping each tile (with border)
  // Declared before the query, which points into it, so that the query is destroyed first.
  rc_ptr<dtNavMesh, free_navmesh> mesh;
  // Queries are logically const but Detour keeps its search state in the query object.
  rc_ptr<dtNavMeshQuery, free_query> query;
  // Goes up once per batch of tile rebuilds. Poly refs into a rebuilt tile stop being valid, so a
  // change here tells their holder to look them up again.
  std::uint64_t generation = 0;

  // Agent radius in whole cells plus 3 spare. Erosion eats inwards from walkable edges, and the
  // border keeps that effect out of the tile proper. Radius 0.5 with cells of 0.2 gives ceil(2.5)
  // + 3 = 6.
  int border_cells() const {
    return static_cast<int>(std::ceil(in.settings.agent_radius / in.settings.cell_size)) + 3;
  }
  float border_world() const { return border_cells() * in.settings.cell_size; }

  // Tile bounds in xz, including the border Recast needs to build seamless edges.
  void tile_bounds(int tx, int tz, glm::vec2& lo, glm::vec2& hi) const {
    // The span equals the width tile_config computes, tile cells plus a border on both sides; the
    // two must agree or the voxel grid would not cover these bounds.
    lo = glm::vec2(bmin.x + tx * tile_world, bmin.z + tz * tile_world) - border_world();
    hi = glm::vec2(bmin.x + (tx + 1) * tile_world, bmin.z + (tz + 1) * tile_world) + border_world();
  }

  // Inclusive tile range {x0, x1, z0, z1} whose bordered bounds overlap the xz box.
  std::array<int, 4> tiles_overlapping(glm::vec2 lo, glm::vec2 hi) const {
    // Clamping puts a value on the far edge, or outside the grid, into the nearest edge tile, so
    // the range never indexes past the tile lists.
    const auto tile_of = [&](float v, float origin, int count) {
      return std::clamp(static_cast<int>(std::floor((v - origin) / tile_world)), 0, count - 1);
    };
    // Growing the box by the border is the same test as growing each tile. With tiles of 10, a
    // border of 1 and origin 0, a box from 10.5 to 12 gives floor(0.95) = 0 to floor(1.3) = 1, so
    // tile 0 is included although the box lies in tile 1.
    const float border = border_world();
    return {tile_of(lo.x - border, bmin.x, tiles_x), tile_of(hi.x + border, bmin.x, tiles_x),
            tile_of(lo.y - border, bmin.z, tiles_z), tile_of(hi.y + border, bmin.z, tiles_z)};
  }

  bool build_tile(int tx, int tz);
  bool rebuild_tiles_touching(std::span<const obstacle_def* const> obstacles);

  rcConfig tile_config(int tx, int tz) const;
  heightfield_ptr rasterise(rcContext& ctx, const rcConfig& cfg,
                            const std::vector<int>& tri_ids) const;
  void carve_obstacles(rcContext& ctx, const rcConfig& cfg, rcCompactHeightfield& chf) const;
  bool add_detour_tile(int tx, int tz, const rcConfig& cfg, const rcPolyMesh& pmesh,
                       const rcPolyMeshDetail& dmesh);

  // While set, every tile's data as Detour got it, in the order it was added.
  std::vector<std::vector<unsigned char>>* recorded_tiles = nullptr;
};

// Voxelises, filters and carves the tile, then runs Recast's steps down to a Detour tile. A tile
// with no triangles, or with everything carved away, is left empty and counts as built.
bool nav_mesh::state::build_tile(int tx, int tz) {
  // The old tile goes first, so a step that fails further down leaves this place empty. Null
  // output pointers are fine because the mesh owns the tile's buffer and frees it itself.
  if (const dtTileRef old = mesh->getTileRefAt(tx, tz, 0)) mesh->removeTile(old, nullptr, nullptr);

  const std::vector<int>& tri_ids = tile_tris[static_cast<std::size_t>(tz * tiles_x + tx)];
  if (tri_ids.empty()) return true;

  const rcConfig cfg = tile_config(tx, tz);
  // False turns off Recast's logging and timers.
  rcContext ctx(false);
  heightfield_ptr solid = rasterise(ctx, cfg, tri_ids);
  if (!solid) return false;
  filter_walkable(ctx, cfg, *solid);
  const compact_field_ptr chf = compact(ctx, cfg, *solid);
  if (!chf) return false;
  // Nothing below reads the solid heightfield, so its memory is given back before the later steps
  // allocate theirs.
  solid.reset();

  carve_obstacles(ctx, cfg, *chf);
  if (!build_regions(ctx, cfg, *chf)) return false;
  const contour_set_ptr cset = build_contours(ctx, cfg, *chf);
  if (!cset) return false;
  if (cset->nconts == 0) return true;  // everything carved away
  const poly_mesh_ptr pmesh = build_poly_mesh(ctx, cfg, *cset);
  if (!pmesh) return false;
  const detail_mesh_ptr dmesh = build_detail(ctx, cfg, *pmesh, *chf);
  if (!dmesh) return false;
  // Detour refuses to create a tile with no polys; returning here makes that case an empty tile
  // instead of a failure.
  if (pmesh->npolys == 0) return true;
  return add_detour_tile(tx, tz, cfg, *pmesh, *dmesh);
}

// Recast's voxel settings for one tile, its bounds including the border.
rcConfig nav_mesh::state::tile_config(int tx, int tz) const {
  const nav_build_settings& st = in.settings;
  rcConfig cfg{};
  cfg.cs = st.cell_size;
  cfg.ch = st.cell_height;
  cfg.walkableSlopeAngle = st.agent_max_slope_degrees;
  // Rounding goes against the agent: height and radius up, climb down. With a cell height of 0.5,
  // a height of 1.8 becomes 4 voxels and a climb of 0.9 becomes 1, so the voxel agent is never
  // smaller or nimbler than the real one.
  cfg.walkableHeight = static_cast<int>(std::ceil(st.agent_height / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(st.agent_max_climb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(st.agent_radius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(st.edge_max_length / cfg.cs);
  cfg.maxSimplificationError = st.edge_max_error;
  // The settings give a region's side length in cells while Recast wants a cell count: a side of 8
  // becomes 64.
  cfg.minRegionArea = static_cast<int>(st.region_min_size * st.region_min_size);
  cfg.mergeRegionArea = static_cast<int>(st.region_merge_size * st.region_merge_size);
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  cfg.tileSize = st.tile_size_cells;
  cfg.borderSize = border_cells();
  cfg.width = cfg.tileSize + cfg.borderSize * 2;
  cfg.height = cfg.width;
  // The setting is in cells and is scaled to world units. Below 0.9 it becomes 0, which turns
  // height sampling off.
  cfg.detailSampleDist =
      st.detail_sample_distance < 0.9f ? 0.0f : cfg.cs * st.detail_sample_distance;
  cfg.detailSampleMaxError = cfg.ch * st.detail_sample_max_error;
  glm::vec2 lo, hi;
  tile_bounds(tx, tz, lo, hi);
  cfg.bmin[0] = lo.x;
  // Every tile uses the height range of the whole mesh, so voxel heights count from the same floor
  // and neighbouring tiles line up vertically.
  cfg.bmin[1] = bmin.y;
  cfg.bmin[2] = lo.y;
  cfg.bmax[0] = hi.x;
  cfg.bmax[1] = bmax.y;
  cfg.bmax[2] = hi.y;
  return cfg;
}

// The tile's triangles into a fresh heightfield; those too steep to walk go in as unwalkable.
heightfield_ptr nav_mesh::state::rasterise(rcContext& ctx, const rcConfig& cfg,
                                           const std::vector<int>& tri_ids) const {
  heightfield_ptr solid(rcAllocHeightfield());
  if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax,
                                     cfg.cs, cfg.ch)) {
    return nullptr;
  }
  // Works on copies: the slope test below overwrites area ids, and the originals are needed again
  // whenever the tile is rebuilt. Vertices are shared whole, so the indices need no remapping.
  std::vector<int> tris;
  std::vector<unsigned char> areas;
  tris.reserve(tri_ids.size() * 3);
  areas.reserve(tri_ids.size());
  for (int t : tri_ids) {
    tris.insert(tris.end(), in.tris.begin() + t * 3, in.tris.begin() + t * 3 + 3);
    areas.push_back(in.tri_area[static_cast<std::size_t>(t)]);
  }
  const int nverts = static_cast<int>(in.verts.size() / 3);
  const int ntris = static_cast<int>(areas.size());
  // Sets the area of steep triangles to the null area. They are still rasterised, so they still
  // block the space they fill.
  rcClearUnwalkableTriangles(&ctx, cfg.walkableSlopeAngle, in.verts.data(), nverts, tris.data(),
                             ntris, areas.data());
  if (!rcRasterizeTriangles(&ctx, in.verts.data(), nverts, tris.data(), areas.data(), ntris, *solid,
                            cfg.walkableClimb)) {
    return nullptr;
  }
  return solid;
}

// Obstacles are carved before erosion so the agent radius keeps agents off their edges, and
// the whole column within the obstacle's height goes, lids included: a lid left walkable
// would be an unreachable island. The margin below catches the ground the obstacle stands on.
void nav_mesh::state::carve_obstacles(rcContext& ctx, const rcConfig& cfg,
                                      rcCompactHeightfield& chf) const {
  const nav_build_settings& st = in.settings;
  for (const obstacle_def& o : in.obstacles) {
    if (!o.enabled) continue;
    // Skips obstacles wholly outside the bordered tile. The border counts, because an obstacle
    // there can still push erosion into the tile.
    if (o.max_xz.x < cfg.bmin[0] || o.min_xz.x > cfg.bmax[0] || o.max_xz.y < cfg.bmin[2] ||
        o.min_xz.y > cfg.bmax[2]) {
      continue;
    }
    // With a climb of 0.5 and a cell height of 0.2, an obstacle from y 0 to 2 clears the column
    // from -0.5 to 2.2.
    const float below = st.agent_max_climb;
    const float above = st.cell_height;
    if (const auto* cyl = std::get_if<nav_cylinder>(&o.shape)) {
      // The base moves down by one margin, so the height passed below grows by both for the top to
      // land above the lid.
      const float pos[3] = {cyl->base.x, cyl->base.y - below, cyl->base.z};
      rcMarkCylinderArea(&ctx, pos, cyl->radius, cyl->height + below + above, RC_NULL_AREA, chf);
    } else if (o.footprint.size() >= 9) {
      // Needs three corners of three floats each. A box whose projection collapses to a line or a
      // point has fewer and carves nothing.
      rcMarkConvexPolyArea(&ctx, o.footprint.data(), static_cast<int>(o.footprint.size() / 3),
                           o.ymin - below, o.ymax + above, RC_NULL_AREA, chf);
    }
  }
}

bool nav_mesh::state::add_detour_tile(int tx, int tz, const rcConfig& cfg, const rcPolyMesh& pmesh,
                                      const rcPolyMeshDetail& dmesh) {
  const nav_build_settings& st = in.settings;
  dtNavMeshCreateParams params{};
  params.verts = pmesh.verts;
  params.vertCount = pmesh.nverts;
  params.polys = pmesh.polys;
  params.polyAreas = pmesh.areas;
  params.polyFlags = pmesh.flags;
  params.polyCount = pmesh.npolys;
  params.nvp = pmesh.nvp;
  params.detailMeshes = dmesh.meshes;
  params.detailVerts = dmesh.verts;
  params.detailVertsCount = dmesh.nverts;
  params.detailTris = dmesh.tris;
  params.detailTriCount = dmesh.ntris;
  // These three are world units straight from the settings, unlike the voxel counts of the same
  // name in cfg.
  params.walkableHeight = st.agent_height;
  params.walkableRadius = st.agent_radius;
  params.walkableClimb = st.agent_max_climb;
  params.tileX = tx;
  // Detour's tile y is the grid's z.
  params.tileY = tz;
  params.tileLayer = 0;
  // Recast has already taken the border off the poly mesh bounds, so these are the tile's own
  // bounds and meet those of its neighbours.
  std::copy(pmesh.bmin, pmesh.bmin + 3, params.bmin);
  std::copy(pmesh.bmax, pmesh.bmax + 3, params.bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &data, &size)) return false;
  // The copy has to be taken before addTile, which writes links into the buffer in place.
  if (recorded_tiles) recorded_tiles->emplace_back(data, data + size);
  // On success the mesh owns the buffer and will free it; on failure ownership stays here, hence
  // the dtFree.
  if (dtStatusFailed(mesh->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr))) {
    dtFree(data);
    return false;
  }
  return true;
}

// Collects the tiles of all the changed obstacles first, so a tile shared by several of them is
// rebuilt once.
bool nav_mesh::state::rebuild_tiles_touching(std::span<const obstacle_def* const> obstacles) {
  std::set<std::pair<int, int>> tiles;  // ordered, so rebuilds run in a fixed order
  for (const obstacle_def* o : obstacles) {
    const auto [x0, x1, z0, z1] = tiles_overlapping(o->min_xz, o->max_xz);
    for (int z = z0; z <= z1; ++z) {
      for (int x = x0; x <= x1; ++x) tiles.emplace(x, z);
    }
  }
  bool ok = true;
  // build_tile stands on the left of && so that one failed tile does not stop the others from
  // being rebuilt.
  for (auto [x, z] : tiles) ok = build_tile(x, z) && ok;
  // Counts even after a failure, since old tiles have been removed by then.
  ++generation;
  return ok;
}

// ---------------------------------------------------------------------------------------------

nav_mesh_builder::nav_mesh_builder(nav_build_settings settings)
    : input_(std::make_unique<nav_input>()) {
  input_->settings = settings;
}
// Defaulted here, where nav_input is a complete type, as the unique_ptr needs to destroy it. A
// moved-from builder has no input left and can only be assigned to or destroyed.
nav_mesh_builder::~nav_mesh_builder() = default;
nav_mesh_builder::nav_mesh_builder(nav_mesh_builder&&) noexcept = default;
nav_mesh_builder& nav_mesh_builder::operator=(nav_mesh_builder&&) noexcept = default;

// Naming a known area again changes only its cost; its id and flag stay, so triangles already
// added keep their area. False when the table is full.
bool nav_mesh_builder::define_area(std::string_view name, float cost) {
  assert(cost > 0.0f);
  if (nav_area* a = input_->find_area(name)) {
    a->cost = cost;
    return true;
  }
  if (input_->areas.size() >= nav_max_areas) return false;
  const auto index = input_->areas.size();
  // Ids start at 1 because 0 is Recast's null area. The third area has index 2 and gets id 3 and
  // flag 0x4.
  input_->areas.push_back(nav_area{std::string(name), cost, static_cast<std::uint8_t>(index + 1),
                                   static_cast<std::uint16_t>(1u << index)});
  return true;
}

// An unknown area name is defined on the fly with the default cost. If the area table is full, the
// call returns false before anything is appended.
bool nav_mesh_builder::add_triangles(std::span<const glm::vec3> vertices,
                                     std::span<const std::uint32_t> indices,
                                     std::string_view area) {
  assert(indices.size() % 3 == 0);
  if (!input_->find_area(area) && !define_area(area)) return false;
  // Looked up again on purpose, since define_area may just have added the entry.
  const std::uint8_t id = input_->find_area(area)->id;
  // Indices are local to this call and are shifted past the vertices already stored: with 4 of
  // them present, index 2 becomes 6.
  const int base = static_cast<int>(input_->verts.size() / 3);
  for (glm::vec3 v : vertices) input_->verts.insert(input_->verts.end(), {v.x, v.y, v.z});
  for (std::uint32_t i : indices) {
    assert(i < vertices.size());
    input_->tris.push_back(base + static_cast<int>(i));
  }
  input_->tri_area.insert(input_->tri_area.end(), indices.size() / 3, id);
  return true;
}

// The id is the list size after the push, so ids start at 1 and 0 stays free to mean no obstacle.
nav_obstacle_id nav_mesh_builder::add_obstacle(const nav_obstacle_shape& shape, bool enabled) {
  input_->obstacles.push_back(make_obstacle(shape, enabled));
  return nav_obstacle_id{static_cast<std::uint32_t>(input_->obstacles.size())};
}

namespace {

// Every byte of a build's input, so that two inputs are the same build exactly when their keys
// are equal (floats by their bits: -0 and 0 are not taken for one another).
std::string input_key(const nav_input& in) {
  std::string k;
  // Copies raw bytes, so it takes only trivially copyable values. Structs such as the settings and
  // areas are written field by field, which keeps padding bytes out of the key.
  const auto put = [&k](const auto& v) {
    static_assert(std::is_trivially_copyable_v<std::decay_t<decltype(v)>>);
    k.append(reinterpret_cast<const char*>(&v), sizeof v);
  };
  const auto put_all = [&k](const auto& vec) {
    k.append(reinterpret_cast<const char*>(vec.data()), vec.size() * sizeof vec[0]);
  };
  const nav_build_settings& st = in.settings;
  // Any new setting that affects the build has to be added to this list; otherwise two builds
  // differing only in that setting would share one memo.
  for (float f : {st.cell_size, st.cell_height, st.agent_radius, st.agent_height, st.agent_max_climb,
                  st.agent_max_slope_degrees, st.region_min_size, st.region_merge_size, st.edge_max_length,
                  st.edge_max_error, st.detail_sample_distance, st.detail_sample_max_error,
                  st.query_half_extents.x, st.query_half_extents.y, st.query_half_extents.z})
    put(f);
  put(st.tile_size_cells);
  // Each list is preceded by its length, so contents cannot run together: the names "ab", "c" and
  // "a", "bc" give different keys.
  put(in.areas.size());
  for (const nav_area& a : in.areas) {
    put(a.name.size());
    k += a.name;
    put(a.cost);
    put(a.id);
    put(a.flag);
  }
  put(in.verts.size());
  put_all(in.verts);
  put(in.tris.size());
  put_all(in.tris);
  put(in.tri_area.size());
  put_all(in.tri_area);
  put(in.obstacles.size());
  for (const obstacle_def& o : in.obstacles) {
    // The variant index keeps a box and a cylinder with similar bytes apart.
    put(o.shape.index());
    if (const auto* b = std::get_if<nav_box>(&o.shape)) {
      put(b->center);
      put(b->half_extents);
      put(b->orientation);
    } else if (const auto* c = std::get_if<nav_cylinder>(&o.shape)) {
      put(c->base);
      put(c->radius);
      put(c->height);
    }
    // The starting state is part of the key, because it decides what was carved into the recorded
    // tiles.
    put(o.enabled);
    put(o.footprint.size());
    put_all(o.footprint);
    put(o.ymin);
    put(o.ymax);
    put(o.min_xz);
    put(o.max_xz);
  }
  return k;
}

}  // namespace

// The last mesh built in this process, as its tiles came out of Recast. A battle scene builds
// the same battlefield every time it loads (every retry, every try of the bot's campaigns),
// and the same input always builds the same mesh: handing Detour the recorded tiles in the
// recorded order gives the same tiles, links and poly refs for a fraction of the time.
struct nav_mesh_builder::memo {
  std::string key;
  glm::vec3 bmin{0.0f}, bmax{0.0f};
  int tiles_x = 0, tiles_z = 0;
  float tile_world = 0.0f;
  // Not needed to load the tiles, but a mesh made from the memo must be able to rebuild them when
  // an obstacle changes.
  std::vector<std::vector<int>> tile_tris;
  // Includes the tile and poly limits that set the bit layout of refs, so the same refs come out
  // only with the same params.
  dtNavMeshParams params{};
  std::vector<std::vector<unsigned char>> tiles;
};

namespace {
// Guards every use of last_built(), including reading the memo it points to.
std::mutex memo_mutex;
}  // namespace

std::unique_ptr<nav_mesh> nav_mesh_builder::build() const {
  // Null is the answer to every failure here, from no triangles to a tile Recast cannot build.
  if (input_->tris.empty()) return nullptr;
  auto s = std::make_unique<nav_mesh::state>();
  // A copy, so the builder can be extended and built again without touching this mesh.
  s->in = *input_;
  const nav_build_settings& st = s->in.settings;
  assert(st.cell_size > 0.0f && st.cell_height > 0.0f && st.tile_size_cells > 0);
  std::string key = input_key(s->in);
  {
    const std::lock_guard lock(memo_mutex);
    // The lock stays held through from_memo, because another thread's build could replace the memo
    // while its tiles are being copied.
    if (last_built() && last_built()->key == key) return from_memo(*last_built(), *input_);
  }

  s->bmin = glm::vec3(std::numeric_limits<float>::max());
  s->bmax = glm::vec3(std::numeric_limits<float>::lowest());
  for (std::size_t i = 0; i < s->in.verts.size(); i += 3) {
    const glm::vec3 v{s->in.verts[i], s->in.verts[i + 1], s->in.verts[i + 2]};
    s->bmin = glm::min(s->bmin, v);
    s->bmax = glm::max(s->bmax, v);
  }
  s->bmax.y += st.agent_height;  // room above the highest floor for the clearance test
  s->tile_world = st.tile_size_cells * st.cell_size;
  // At least one tile even when the geometry has no extent on an axis. A width of 25 with tiles of
  // 10 gives 3.
  s->tiles_x = std::max(1, static_cast<int>(std::ceil((s->bmax.x - s->bmin.x) / s->tile_world)));
  s->tiles_z = std::max(1, static_cast<int>(std::ceil((s->bmax.z - s->bmin.z) / s->tile_world)));

  // Detour packs salt, tile and poly indices into a 32-bit ref and wants at least 10 salt bits.
  const int tile_bits = std::min(bits_for(s->tiles_x * s->tiles_z), 14);
  // Fourteen bits allow at most 16384 tiles; a larger grid is refused.
  if ((1 << tile_bits) < s->tiles_x * s->tiles_z) return nullptr;
  // 32 bits less 10 for the salt leaves 22 to share. A grid of 12 tiles takes 4 bits and leaves 18
  // for polys; at the limit of 14 tile bits only 8 remain, 256 polys per tile.
  const int poly_bits = 22 - tile_bits;

  s->tile_tris.assign(static_cast<std::size_t>(s->tiles_x * s->tiles_z), {});
  const auto& v = s->in.verts;
  // Files each triangle, by its xz bounding box, under every tile it may reach. One near an edge
  // lands in several lists, so neighbouring tiles see the same geometry in their borders.
  for (int t = 0; t < static_cast<int>(s->in.tri_area.size()); ++t) {
    glm::vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (int k = 0; k < 3; ++k) {
      const auto vi = static_cast<std::size_t>(s->in.tris[static_cast<std::size_t>(t * 3 + k)]) * 3;
      lo = glm::min(lo, glm::vec2(v[vi], v[vi + 2]));
      hi = glm::max(hi, glm::vec2(v[vi], v[vi + 2]));
    }
    const auto [x0, x1, z0, z1] = s->tiles_overlapping(lo, hi);
    for (int z = z0; z <= z1; ++z) {
      for (int x = x0; x <= x1; ++x)
        s->tile_tris[static_cast<std::size_t>(z * s->tiles_x + x)].push_back(t);
    }
  }

  s->mesh.reset(dtAllocNavMesh());
  if (!s->mesh) return nullptr;
  dtNavMeshParams params{};
  params.orig[0] = s->bmin.x;
  params.orig[1] = s->bmin.y;
  params.orig[2] = s->bmin.z;
  params.tileWidth = s->tile_world;
  params.tileHeight = s->tile_world;
  params.maxTiles = 1 << tile_bits;
  params.maxPolys = 1 << poly_bits;
  if (dtStatusFailed(s->mesh->init(&params))) return nullptr;
  auto m = std::make_unique<memo>();
  // Recording is on only for this first pass; build_tile then stores each tile as it is added.
  s->recorded_tiles = &m->tiles;
  for (int z = 0; z < s->tiles_z; ++z) {
    for (int x = 0; x < s->tiles_x; ++x) {
      if (!s->build_tile(x, z)) return nullptr;
    }
  }
  // The memo is about to be handed over and may later be replaced, so leaving the pointer set
  // would make a later tile rebuild write into freed memory.
  s->recorded_tiles = nullptr;
  s->query.reset(dtAllocNavMeshQuery());
  if (!s->query || dtStatusFailed(s->query->init(s->mesh.get(), max_query_nodes))) return nullptr;
  // Filled in only once everything has succeeded, so a failed build leaves the previous memo as it
  // was.
  m->key = std::move(key);
  m->bmin = s->bmin;
  m->bmax = s->bmax;
  m->tiles_x = s->tiles_x;
  m->tiles_z = s->tiles_z;
  m->tile_world = s->tile_world;
  // Copied rather than moved, since the new mesh needs its own lists for rebuilds.
  m->tile_tris = s->tile_tris;
  m->params = params;
  {
    const std::lock_guard lock(memo_mutex);
    // Only one memo is kept, so this drops the previous one.
    last_built() = std::move(m);
  }
  return std::unique_ptr<nav_mesh>(new nav_mesh(std::move(s)));
}

// Returns the slot itself, for reading or replacing; the caller must hold memo_mutex.
std::unique_ptr<nav_mesh_builder::memo>& nav_mesh_builder::last_built() {
  static std::unique_ptr<memo> last;
  return last;
}

// Restores what build() computes, without any Recast step. The caller must hold memo_mutex and
// pass an input whose key matches the memo's.
std::unique_ptr<nav_mesh> nav_mesh_builder::from_memo(const memo& m, const nav_input& in) {
  auto s = std::make_unique<nav_mesh::state>();
  s->in = in;
  s->bmin = m.bmin;
  s->bmax = m.bmax;
  s->tiles_x = m.tiles_x;
  s->tiles_z = m.tiles_z;
  s->tile_world = m.tile_world;
  s->tile_tris = m.tile_tris;
  s->mesh.reset(dtAllocNavMesh());
  if (!s->mesh || dtStatusFailed(s->mesh->init(&m.params))) return nullptr;
  for (const auto& tile : m.tiles) {
    // Each mesh gets its own copy from Detour's allocator: the mesh frees it later with dtFree and
    // writes links into it, while the memo's bytes must stay as recorded.
    auto* data = static_cast<unsigned char*>(dtAlloc(static_cast<int>(tile.size()), DT_ALLOC_PERM));
    if (!data) return nullptr;
    std::copy(tile.begin(), tile.end(), data);
    if (dtStatusFailed(s->mesh->addTile(data, static_cast<int>(tile.size()), DT_TILE_FREE_DATA, 0, nullptr))) {
      dtFree(data);
      return nullptr;
    }
  }
  s->query.reset(dtAllocNavMeshQuery());
  if (!s->query || dtStatusFailed(s->query->init(s->mesh.get(), max_query_nodes))) return nullptr;
  return std::unique_ptr<nav_mesh>(new nav_mesh(std::move(s)));
}

// ---------------------------------------------------------------------------------------------

nav_mesh::nav_mesh(std::unique_ptr<state> s) : s_(std::move(s)) {}
// Defaulted here, where state is complete.
nav_mesh::~nav_mesh() = default;

const nav_build_settings& nav_mesh::settings() const { return s_->in.settings; }
// The span leads into this mesh's own data and is valid only while the mesh lives.
std::span<const nav_area> nav_mesh::areas() const { return s_->in.areas; }
std::uint64_t nav_mesh::generation() const { return s_->generation; }
int nav_mesh::tile_count() const { return s_->tiles_x * s_->tiles_z; }
dtNavMesh* nav_mesh::detour() const { return s_->mesh.get(); }

// ORs the bits of the named areas: the first and third together give 0x5. No names means every
// area, while a single unknown name fails the whole lookup instead of being skipped.
std::optional<std::uint16_t> nav_mesh::area_flags(const std::vector<std::string>& names) const {
  std::uint16_t flags = 0;
  if (names.empty()) {
    for (const nav_area& a : s_->in.areas) flags |= a.flag;
    return flags;
  }
  for (const std::string& n : names) {
    const nav_area* a = s_->in.find_area(n);
    if (!a) return std::nullopt;
    flags |= a->flag;
  }
  return flags;
}

// An id that belongs to no area costs 1, the neutral weight.
float nav_mesh::area_cost(std::uint8_t area_id) const {
  for (const nav_area& a : s_->in.areas) {
    if (a.id == area_id) return a.cost;
  }
  return 1.0f;
}

void nav_detail::configure_filter(const nav_mesh& mesh, std::uint16_t flags,
                                  dtQueryFilter& filter) {
  // A poly passes if it has any of the wanted bits. The costs are set for all areas, whichever
  // flags are chosen, and make the search weigh distance by area.
  filter.setIncludeFlags(flags);
  filter.setExcludeFlags(0);
  for (const nav_area& a : mesh.areas()) filter.setAreaCost(a.id, a.cost);
}

std::optional<nav_detail::snapped> nav_detail::snap(const dtNavMeshQuery& query,
                                                    const dtQueryFilter& filter, glm::vec3 p,
                                                    glm::vec3 half_extents) {
  // Detour wants three consecutive floats, so the address of x stands for the whole vector here
  // and in the other queries.
  dtPolyRef ref = 0;
  snapped out;
  // Success with a zero ref means nothing was in the box.
  if (dtStatusFailed(query.findNearestPoly(&p.x, &half_extents.x, &filter, &ref, &out.point.x)) ||
      ref == 0) {
    return std::nullopt;
  }
  out.ref = ref;
  return out;
}

std::optional<glm::vec3> nav_mesh::nearest_point(glm::vec3 p, float max_distance,
                                                 std::string_view area) const {
  const nav_area* a = s_->in.find_area(area);
  // Written as a negated >= so that NaN is rejected along with negative distances.
  if (!a || !(max_distance >= 0.0f)) return std::nullopt;
  dtQueryFilter filter;
  nav_detail::configure_filter(*this, a->flag, filter);
  // The box has max_distance as its half size on every axis, so it encloses the whole search
  // sphere. For a distance of 1 its corners lie about 1.73 away.
  const auto hit = nav_detail::snap(*s_->query, filter, p, glm::vec3(max_distance));
  // The search box is axis-aligned: a hit in its corner can be further than max_distance.
  if (!hit || glm::distance(hit->point, p) > max_distance) return std::nullopt;
  return hit->point;
}

// Snaps both ends, finds a corridor of polys between them and pulls it straight. None when an area
// name is unknown, an end has no allowed poly nearby or the search fails; an unreachable goal
// gives a partial path instead.
std::optional<nav_path> nav_mesh::find_path(glm::vec3 from, glm::vec3 to,
                                            const std::vector<std::string>& areas) const {
  const auto flags = area_flags(areas);
  if (!flags) return std::nullopt;
  dtQueryFilter filter;
  nav_detail::configure_filter(*this, *flags, filter);
  const glm::vec3 ext = s_->in.settings.query_half_extents;
  const auto start = nav_detail::snap(*s_->query, filter, from, ext);
  const auto end = nav_detail::snap(*s_->query, filter, to, ext);
  if (!start || !end) return std::nullopt;
  std::vector<dtPolyRef> polys(max_path_polys);
  int npolys = 0;
  const dtStatus st = s_->query->findPath(start->ref, end->ref, &start->point.x, &end->point.x,
                                          &filter, polys.data(), &npolys, max_path_polys);
  if (dtStatusFailed(st) || npolys == 0) return std::nullopt;
  nav_path path;
  // The second test also catches a corridor cut short by max_path_polys, which Detour reports with
  // a different status bit.
  path.partial = dtStatusDetail(st, DT_PARTIAL_RESULT) || polys[npolys - 1] != end->ref;
  glm::vec3 goal = end->point;
  if (path.partial) {
    // Walk to the point of the last reachable poly closest to the goal.
    s_->query->closestPointOnPoly(polys[npolys - 1], &end->point.x, &goal.x, nullptr);
  }
  // The goal must lie on the corridor's last poly, which is why it was moved for a partial path.
  path.points = nav_detail::straight_path(*s_->query, start->point, goal, polys.data(), npolys);
  if (path.points.empty()) return std::nullopt;
  return path;
}

std::vector<glm::vec3> nav_detail::straight_path(const dtNavMeshQuery& query, glm::vec3 from,
                                                 glm::vec3 to, const dtPolyRef* polys, int npolys) {
  // Sized for the maximum first, since Detour writes straight into it, then shrunk to the corners
  // it reports.
  std::vector<glm::vec3> pts(max_path_polys);
  int n = 0;
  if (dtStatusFailed(query.findStraightPath(&from.x, &to.x, polys, npolys, &pts[0].x, nullptr,
                                            nullptr, &n, max_path_polys))) {
    return {};
  }
  pts.resize(static_cast<std::size_t>(n));
  return pts;
}

bool nav_mesh::set_obstacle_enabled(nav_obstacle_id id, bool enabled) {
  return set_obstacles_enabled(std::span<const nav_obstacle_id>(&id, 1), enabled);
}

// Returns true when nothing had to change, and then leaves the generation alone. False means
// either a bad id, with nothing altered, or a tile that failed to rebuild after the flags were
// already switched.
bool nav_mesh::set_obstacles_enabled(std::span<const nav_obstacle_id> ids, bool enabled) {
  std::vector<const obstacle_def*> changed;
  // All ids are checked before any flag is touched, so one bad id leaves every obstacle as it was.
  for (nav_obstacle_id id : ids) {
    if (id.value == 0 || id.value > s_->in.obstacles.size()) return false;
  }
  for (nav_obstacle_id id : ids) {
    obstacle_def& o = s_->in.obstacles[id.value - 1];
    // Skips needless rebuilds, and also drops an id listed twice, because the first pass over it
    // has already set the flag.
    if (o.enabled == enabled) continue;
    o.enabled = enabled;
    changed.push_back(&o);
  }
  if (changed.empty()) return true;
  // Runs after every flag is set, so a tile shared by several obstacles is carved with their final
  // states.
  return s_->rebuild_tiles_touching(changed);
}

// Ids count from 1, so id n is entry n - 1; zero or an id past the end gives none.
std::optional<bool> nav_mesh::obstacle_enabled(nav_obstacle_id id) const {
  if (id.value == 0 || id.value > s_->in.obstacles.size()) return std::nullopt;
  return s_->in.obstacles[id.value - 1].enabled;
}

}  // namespace engine
