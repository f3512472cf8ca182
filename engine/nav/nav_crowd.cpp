#include "engine/nav/nav_crowd.hpp"

#include <DetourCrowd.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <iterator>
#include <map>
#include <new>
#include <tuple>

#include "engine/nav/nav_detail.hpp"
#include "engine/nav/nav_mesh.hpp"
#include "engine/nav/nav_route.hpp"

namespace engine {

namespace {

// Detour divides by the radius when it slows an agent near its goal: at exactly 0 the speed
// turns NaN and the agent never moves again. A hundredth of a unit is far below anything visible
// and keeps the arithmetic finite.
constexpr float min_agent_radius = 0.01f;
// Query ranges scale with the radius; a clamped radius must not shrink them to nothing, or the
// agent stops seeing walls and neighbours and its path optimisation stalls.
constexpr float min_range_radius = 0.25f;
// How close counts as "at" the destination on top of the agent's stopping distance.
constexpr float arrive_tolerance = 0.05f;
constexpr int avoidance_levels = 4;

// Local steering in tiers, chosen per agent and update (see choose_steering). An agent with no
// other on a collision course steers straight along its corridor; one with a few samples
// Detour's avoiding velocities; one boxed in by many is pushed by separation from its nearest
// neighbours instead, as sampling finds no free way through a crowd and costs most there.
// Overlap resolution keeps every pair apart whatever the tier.
constexpr float conflict_horizon = 0.5f;   // seconds of look-ahead
constexpr float conflict_margin = 0.5f;    // on top of the two radii
constexpr float conflict_hold = 0.5f;      // seconds an agent keeps avoiding after a conflict,
                                           // so that it does not swerve back mid-manoeuvre
constexpr int crowded_conflicts = 4;       // a pair seen from both sides counts twice
constexpr float crowd_separation = 2.0f;   // Detour separation weight in a crowd
constexpr float near_goal_radii = 4.0f;    // no separation this close to the goal
constexpr float grid_cell = 4.0f;          // of our neighbour grid
constexpr float large_radius = 1.0f;       // standing agents larger than this scan for walkers
// Neighbour ranges: Detour's usual twelve radii for sampling, four for the overlap and
// separation of the other tiers, each capped so that a large unit does not gather half the
// field.
constexpr float near_range_radii = 4.0f;
constexpr float near_range = 2.0f;     // beyond the agent's radius
constexpr float sampled_range = 6.0f;  // beyond the agent's radius
// Detour straightens every agent's path by a visibility raycast on every update, a fifth of a
// crowd's cost once sampling is gated. A path straightened on one update in this many (each
// agent on its own turn) walks the same way a few frames later.
constexpr std::uint32_t straighten_every = 8;
constexpr float rest_speed = 0.05f;  // below this a standing agent is at rest
// Stepping on a shared route: the agent aims this far ahead along the route, is pushed by
// neighbours within its radius, theirs and this margin, and keeps this much of the route's
// clearance in hand (the overlap push of one update must not carry it past a wall).
constexpr float route_lookahead = 2.0f;
constexpr float route_separation_margin = 0.5f;
constexpr float route_separation_weight = 1.0f;
constexpr float route_clearance_margin = 0.25f;
// Agents setting out from one square this wide share a route.
constexpr float route_cell = 2.0f;
constexpr float route_cells_per_grid_cell = route_cell / grid_cell;
// Routes kept for reuse; beyond this many the cache starts afresh (agents hold their own). A
// battle of thousands sets out from thousands of squares, and planning a route (with its
// clearance samples) costs as much as a few hundred agents' steps: at 512 the cache of a
// five-thousand-unit battle was emptied every twenty frames and planned twenty routes a frame.
// Keeping them costs that battle about 40 MB more at its peak.
constexpr std::size_t max_cached_routes = 8192;

struct crowd_deleter {
  void operator()(dtCrowd* c) const { dtFreeCrowd(c); }
};
using crowd_ptr = std::unique_ptr<dtCrowd, crowd_deleter>;

// A Detour crowd with room for `capacity` agents and our four avoidance levels, from a coarse
// adaptive sampling to a fine one; null when Detour cannot allocate it.
crowd_ptr make_crowd(int capacity, float max_agent_radius, dtNavMesh* mesh) {
  crowd_ptr crowd(dtAllocCrowd());
  if (!crowd || !crowd->init(capacity, max_agent_radius, mesh)) return nullptr;
  const unsigned char divs[avoidance_levels] = {5, 5, 7, 7};
  const unsigned char rings[avoidance_levels] = {2, 2, 2, 3};
  const unsigned char depth[avoidance_levels] = {1, 2, 3, 3};
  for (int i = 0; i < avoidance_levels; ++i) {
    dtObstacleAvoidanceParams p = *crowd->getObstacleAvoidanceParams(0);
    p.velBias = 0.5f;
    p.adaptiveDivs = divs[i];
    p.adaptiveRings = rings[i];
    p.adaptiveDepth = depth[i];
    crowd->setObstacleAvoidanceParams(i, &p);
  }
  return crowd;
}

template <typename T, std::size_t n>
void copy_array(const T (&from)[n], T (&to)[n]) {
  std::copy(std::begin(from), std::end(from), std::begin(to));
}

// What Detour keeps of an agent, into the same slot of a larger crowd, so that it walks on as if
// it had always been there. Off-mesh animations are not carried, as our meshes have no off-mesh
// links. A path search still in the old crowd's queue is queued again in the new one: the old
// ticket could name another agent's search there.
void move_agent(const dtCrowdAgent& from, dtCrowdAgent& to) {
  assert(from.state != DT_CROWDAGENT_STATE_OFFMESH);
  to.active = from.active;
  to.state = from.state;
  to.partial = from.partial;
  to.corridor.reset(from.corridor.getFirstPoly(), from.corridor.getPos());
  if (from.corridor.getPathCount() > 0)
    to.corridor.setCorridor(from.corridor.getTarget(), from.corridor.getPath(), from.corridor.getPathCount());
  // Detour does not let the nearby walls be copied; they are gathered again on the next update
  // around where the agent stands, as Detour itself does whenever a path arrives.
  to.boundary.reset();
  to.topologyOptTime = from.topologyOptTime;
  copy_array(from.neis, to.neis);
  to.nneis = from.nneis;
  to.desiredSpeed = from.desiredSpeed;
  copy_array(from.npos, to.npos);
  copy_array(from.disp, to.disp);
  copy_array(from.dvel, to.dvel);
  copy_array(from.nvel, to.nvel);
  copy_array(from.vel, to.vel);
  to.params = from.params;
  copy_array(from.cornerVerts, to.cornerVerts);
  copy_array(from.cornerFlags, to.cornerFlags);
  copy_array(from.cornerPolys, to.cornerPolys);
  to.ncorners = from.ncorners;
  to.targetState = from.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH
                       ? static_cast<unsigned char>(DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE)
                       : from.targetState;
  to.targetRef = from.targetRef;
  copy_array(from.targetPos, to.targetPos);
  to.targetPathqRef = DT_PATHQ_INVALID;
  to.targetReplan = from.targetReplan;
  to.targetReplanTime = from.targetReplanTime;
}

struct agent_rec {
  nav_agent_id id;
  nav_agent_params params;
  int filter = 0;
  std::optional<glm::vec3> destination;
  bool stopped = false;
  bool planned = false;  // a path reached the agent since the destination was last requested
  bool arrived = false;
  bool failed = false;
  bool partial = false;
  float avoid_hold = 0.0f;  // seconds of avoiding left since the last conflict
  // Set while the agent steps its shared route itself; Detour then skips it (inactive there).
  std::shared_ptr<const nav_detail::route> route;
  int segment = 0;
  float remaining = 0.0f;  // along the route, as of the last step
  // The last step's projection of where it left the agent (from `segment`, at `step_end_pos`),
  // which is the next step's projection unless something has moved the agent or its route since.
  nav_detail::route_point step_end;
  glm::vec2 step_end_pos{NAN};
  // The route's clearance sample the agent was last at and the room it allows there.
  std::size_t clearance_sample = SIZE_MAX;
  float clearance = 0.0f;
  void forget_step_end() {
    step_end_pos = glm::vec2{NAN};
    clearance_sample = SIZE_MAX;
  }
};

// Filter, start cell (x, z) and destination.
using route_key = std::tuple<int, std::int32_t, std::int32_t, float, float, float>;

// Who resolves an overlap: Detour agents do not see route agents, so a route agent takes the
// whole push against one; two route walkers share it; one at rest leaves it to the walker.
enum class push_kind : unsigned char { detour, route_walker, route_at_rest };

// One agent in our neighbour grid, sorted by cell then index; a copy of what the conflict test
// reads, so that the scan walks one array.
struct grid_entry {
  std::uint64_t cell;
  int index;
  glm::vec2 pos{0.0f}, vel{0.0f};
  float radius = 0.0f;
  push_kind kind = push_kind::detour;
  friend bool operator<(const grid_entry& a, const grid_entry& b) {
    return a.cell != b.cell ? a.cell < b.cell : a.index < b.index;
  }
};

std::int32_t cell_of(float v) { return static_cast<std::int32_t>(std::floor(v / grid_cell)); }
std::uint64_t cell_key(std::int32_t x, std::int32_t z) {
  return (std::uint64_t(std::uint32_t(x) ^ 0x80000000u) << 32) | (std::uint32_t(z) ^ 0x80000000u);
}

// The agents by cell, then index. Each update adds them in index order; over a field's span of
// cells they are counted into place (stable, so each cell stays in index order) and every cell's
// first entry is kept, so that a look-up is two reads instead of a binary search per column.
// Agents scattered over a span far larger than their number are sorted and searched instead.
// Both give the same entries in the same order.
class neighbour_grid {
 public:
  void clear() { entries_.clear(); }
  void add(const grid_entry& e) { entries_.push_back(e); }

  void build() {
    dense_ = false;
    if (entries_.empty()) return;
    std::int32_t x_lo = INT32_MAX, x_hi = INT32_MIN, z_lo = INT32_MAX, z_hi = INT32_MIN;
    for (const grid_entry& e : entries_) {
      const std::int32_t x = cell_x(e.cell), z = cell_z(e.cell);
      x_lo = std::min(x_lo, x), x_hi = std::max(x_hi, x), z_lo = std::min(z_lo, z), z_hi = std::max(z_hi, z);
    }
    const std::int64_t nx = std::int64_t(x_hi) - x_lo + 1, nz = std::int64_t(z_hi) - z_lo + 1;
    const std::int64_t most = std::max<std::int64_t>(4096, 4 * std::int64_t(entries_.size()));
    if (nx > most || nz > most || nx * nz > most) {
      std::sort(entries_.begin(), entries_.end());
      return;
    }
    dense_ = true;
    x0_ = x_lo, z0_ = z_lo, nx_ = std::int32_t(nx), nz_ = std::int32_t(nz);
    start_.assign(std::size_t(nx * nz) + 1, 0);
    for (const grid_entry& e : entries_) ++start_[slot(e.cell) + 1];
    for (std::size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
    sorted_.resize(entries_.size());
    fill_.assign(start_.begin(), start_.end() - 1);
    for (const grid_entry& e : entries_) sorted_[fill_[slot(e.cell)]++] = e;
    entries_.swap(sorted_);
  }

  // The entries of cells (x, z_lo) to (x, z_hi), in order.
  std::pair<const grid_entry*, const grid_entry*> column(std::int32_t x, std::int32_t z_lo, std::int32_t z_hi) const {
    const grid_entry* const base = entries_.data();
    if (!dense_) {
      const auto first = std::lower_bound(entries_.begin(), entries_.end(), grid_entry{cell_key(x, z_lo), -1});
      const auto last = std::upper_bound(first, entries_.end(), grid_entry{cell_key(x, z_hi), INT_MAX});
      return {base + (first - entries_.begin()), base + (last - entries_.begin())};
    }
    if (x < x0_ || x >= x0_ + nx_) return {base, base};
    z_lo = std::max(z_lo, z0_), z_hi = std::min(z_hi, z0_ + nz_ - 1);
    if (z_lo > z_hi) return {base, base};
    const std::size_t row = std::size_t(x - x0_) * std::size_t(nz_);
    return {base + start_[row + std::size_t(z_lo - z0_)], base + start_[row + std::size_t(z_hi - z0_) + 1]};
  }

 private:
  static std::int32_t cell_x(std::uint64_t key) { return std::int32_t(std::uint32_t(key >> 32) ^ 0x80000000u); }
  static std::int32_t cell_z(std::uint64_t key) { return std::int32_t(std::uint32_t(key) ^ 0x80000000u); }
  std::size_t slot(std::uint64_t key) const {
    return std::size_t(cell_x(key) - x0_) * std::size_t(nz_) + std::size_t(cell_z(key) - z0_);
  }

  std::vector<grid_entry> entries_, sorted_;
  std::vector<std::uint32_t> start_, fill_;
  bool dense_ = false;
  std::int32_t x0_ = 0, z0_ = 0, nx_ = 0, nz_ = 0;
};

glm::vec2 flat(const float* v) { return {v[0], v[2]}; }
glm::vec2 flat(glm::vec3 v) { return {v.x, v.z}; }

// Whether two discs moving at constant velocity come within `reach` of each other inside the
// horizon while closing.
bool on_collision_course(glm::vec2 rel_pos, glm::vec2 rel_vel, float reach) {
  const float b = glm::dot(rel_pos, rel_vel);
  const float a = glm::dot(rel_vel, rel_vel);
  if (b >= 0.0f) return false;  // not closing
  const float t = a > 1e-6f ? std::min(-b / a, conflict_horizon) : 0.0f;
  const glm::vec2 closest = rel_pos + rel_vel * t;
  return glm::dot(closest, closest) < reach * reach;
}

bool target_in_progress(unsigned char s) {
  return s == DT_CROWDAGENT_TARGET_REQUESTING || s == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
         s == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

glm::vec3 to_vec(const float* v) { return {v[0], v[1], v[2]}; }

// Distance along the agent's current corners. Exact when the goal is among them (`exact`),
// otherwise a lower bound.
float corner_distance(const dtCrowdAgent& ag, bool& exact) {
  exact = ag.ncorners > 0 && (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END);
  float d = 0.0f;
  glm::vec3 prev = to_vec(ag.npos);
  for (int i = 0; i < ag.ncorners; ++i) {
    const glm::vec3 c = to_vec(&ag.cornerVerts[i * 3]);
    d += glm::distance(prev, c);
    prev = c;
  }
  return d;
}

}  // namespace

struct nav_crowd::state {
  nav_mesh* mesh = nullptr;
  nav_crowd_settings settings;
  crowd_ptr crowd;
  std::vector<std::optional<agent_rec>> by_index;  // by Detour agent index; as long as its capacity
  // The indices in use, ascending: the per-update passes walk these rather than every slot.
  std::vector<int> live;
  // By id: ids only grow and are never reused, so a plain vector (an int for every agent ever
  // added) answers the look-up made for every agent each frame without hashing.
  std::vector<int> index_of;
  std::vector<std::uint16_t> filter_flags;  // include flags of each allocated crowd filter
  std::uint32_t next_id = 1;
  std::uint64_t seen_generation = 0;
  neighbour_grid grid;  // rebuilt every update
  std::vector<int> conflicts;     // by Detour index: agents on a collision course this update
  std::uint32_t updates = 0;
  // Shared routes by filter, start poly and destination.
  std::map<route_key, std::shared_ptr<const nav_detail::route>> routes;

  const dtNavMeshQuery& query() const { return *crowd->getNavMeshQuery(); }
  const dtQueryFilter& filter(int i) const { return *crowd->getFilter(i); }

  // A full crowd moves into one twice its size, every agent into the slot of the same index, so
  // that our records, the order of every pass and each agent's turn (which goes by its index)
  // stay as they were. Filters are copied: the agents' filter numbers index them.
  bool grow() {
    const int old_capacity = static_cast<int>(by_index.size());
    if (old_capacity >= settings.max_agents) return false;
    const int capacity = std::min(old_capacity * 2, settings.max_agents);
    crowd_ptr next = make_crowd(capacity, settings.max_agent_radius, mesh->detour());
    if (!next) return false;
    for (std::size_t f = 0; f < filter_flags.size(); ++f)
      *next->getEditableFilter(static_cast<int>(f)) = *crowd->getFilter(static_cast<int>(f));
    for (const int index : live) move_agent(*crowd->getAgent(index), *next->getEditableAgent(index));
    crowd = std::move(next);
    by_index.resize(static_cast<std::size_t>(capacity));
    return true;
  }

  agent_rec* find(nav_agent_id id, int* index = nullptr) {
    if (id.value >= index_of.size() || index_of[id.value] < 0) return nullptr;
    const int at = index_of[id.value];
    if (index) *index = at;
    return &*by_index[static_cast<std::size_t>(at)];
  }
  const agent_rec* find(nav_agent_id id, int* index = nullptr) const {
    return const_cast<state*>(this)->find(id, index);
  }

  std::optional<int> filter_for(const std::vector<std::string>& areas) {
    const auto flags = mesh->area_flags(areas);
    if (!flags) return std::nullopt;
    for (std::size_t i = 0; i < filter_flags.size(); ++i) {
      if (filter_flags[i] == *flags) return static_cast<int>(i);
    }
    if (filter_flags.size() >= DT_CROWD_MAX_QUERY_FILTER_TYPE) return std::nullopt;
    const int slot = static_cast<int>(filter_flags.size());
    nav_detail::configure_filter(*mesh, *flags, *crowd->getEditableFilter(slot));
    filter_flags.push_back(*flags);
    return slot;
  }

  std::optional<nav_detail::snapped> snap(int filter_index, glm::vec3 p) const {
    return nav_detail::snap(query(), filter(filter_index), p, mesh->settings().query_half_extents);
  }

  // Read-modify-write: Detour copies the whole struct, so untouched fields must be carried over.
  void apply_params(int index, const agent_rec& rec) {
    dtCrowdAgentParams p = crowd->getAgent(index)->params;
    fill_params(rec, p);
    crowd->updateAgentParameters(index, &p);
  }

  static void fill_params(const agent_rec& rec, dtCrowdAgentParams& p) {
    const nav_agent_params& in = rec.params;
    p.radius = std::max(in.radius, min_agent_radius);
    p.height = in.height;
    p.maxAcceleration = in.acceleration;
    p.maxSpeed = in.speed;
    const float range_radius = std::max(p.radius, min_range_radius);
    p.collisionQueryRange = range_radius * 12.0f;
    p.pathOptimizationRange = range_radius * 30.0f;
    p.separationWeight = std::max(in.separation, 0.0f);
    // Avoidance, separation and straightening are switched per update by choose_steering.
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_TOPO;
    p.obstacleAvoidanceType =
        static_cast<unsigned char>(std::clamp(in.avoidance_quality, 0, avoidance_levels - 1));
    p.queryFilterType = static_cast<unsigned char>(rec.filter);
  }

  // Destination refs go stale when tiles are rebuilt, so the target is snapped afresh each time.
  // With `may_share` an agent that allows it walks a shared route; otherwise, or when none is
  // found, Detour plans and steers it.
  bool request(int index, agent_rec& rec, bool may_share) {
    rec.planned = false;
    rec.arrived = false;
    rec.failed = false;
    rec.partial = false;
    if (!rec.destination) return false;
    const auto target = snap(rec.filter, *rec.destination);
    if (target && may_share && join_route(index, rec, *target)) return true;
    leave_route(index, rec);
    if (!target || !crowd->requestMoveTarget(index, target->ref, &target->point.x)) {
      rec.failed = true;
      return false;
    }
    return true;
  }

  // Keeps the route the agent walks when it leads to the same goal and the agent is still on
  // it (a unit that stopped and goes on); otherwise shares or plans one from the agent's poly.
  bool join_route(int index, agent_rec& rec, const nav_detail::snapped& target) {
    if (!rec.params.shared_route) return false;
    dtCrowdAgent* ag = crowd->getEditableAgent(index);
    const glm::vec3 pos = to_vec(ag->npos);
    const bool same_goal = rec.route && glm::distance(rec.route->points.back(), target.point) < 1e-3f;
    if (!same_goal || off_route(*rec.route, nav_detail::project(*rec.route, pos, rec.segment))) {
      const auto from = snap(rec.filter, pos);
      if (!from) return false;
      // Shared by the agents that set out from one cell of the grid; one that stands off the
      // shared route (the cell's corner, the other side of a wall) plans its own.
      const route_key key{rec.filter, cell_of(pos.x / route_cells_per_grid_cell), cell_of(pos.z / route_cells_per_grid_cell),
                          target.point.x, target.point.y, target.point.z};
      auto& shared = routes[key];
      std::shared_ptr<const nav_detail::route> chosen = shared;
      if (!chosen || off_route(*chosen, nav_detail::project(*chosen, pos, 0))) {
        auto planned = nav_detail::plan_route(query(), filter(rec.filter), *from, target,
                                              mesh->settings().query_half_extents);
        if (!planned) return false;
        chosen = std::make_shared<const nav_detail::route>(std::move(*planned));
        if (!shared) shared = chosen;
      }
      if (routes.size() > max_cached_routes) routes.clear();
      if (off_route(*chosen, nav_detail::project(*chosen, pos, 0))) return false;
      rec.route = std::move(chosen);
      rec.segment = 0;
    }
    rec.forget_step_end();
    if (ag->active) crowd->resetMoveTarget(index);
    ag->active = false;
    rec.planned = true;
    rec.remaining = remaining_on_route(rec, pos);
    return true;
  }

  static bool off_route(const nav_detail::route& r, const nav_detail::route_point& at) {
    return at.offset > r.clearance_at(at.along) - route_clearance_margin;
  }

  // Back into Detour's update, on a fresh corridor where the route left it.
  void leave_route(int index, agent_rec& rec) {
    rec.route.reset();
    rec.forget_step_end();
    dtCrowdAgent* ag = crowd->getEditableAgent(index);
    if (ag->active) return;
    ag->active = true;
    if (const auto at = snap(rec.filter, to_vec(ag->npos))) place(index, *at, true);
  }

  // The way left through the point the agent aims at, from `at`, its projection from its segment.
  static float remaining_on_route(const nav_detail::route& r, glm::vec3 pos, const nav_detail::route_point& at) {
    const float s = std::min(at.along + route_lookahead, r.length());
    return glm::distance(flat(pos), flat(nav_detail::point_at(r, s, at.segment))) + (r.length() - s);
  }
  float remaining_on_route(const agent_rec& rec, glm::vec3 pos) const {
    return remaining_on_route(*rec.route, pos, nav_detail::project(*rec.route, pos, rec.segment));
  }

  // Detour hands a new agent the first inactive slot, which would be a route agent's.
  int add_detour_agent(const glm::vec3& at, const dtCrowdAgentParams& p) {
    for (const int i : live)
      if (by_index[static_cast<std::size_t>(i)]->route) crowd->getEditableAgent(i)->active = true;
    const int index = crowd->addAgent(&at.x, &p);
    for (const int i : live)
      if (by_index[static_cast<std::size_t>(i)]->route) crowd->getEditableAgent(i)->active = false;
    return index;
  }

  bool wants_path(const agent_rec& rec) const {
    return rec.destination && !rec.stopped && !rec.arrived;
  }

  // Puts the agent on `at` with a fresh corridor, as if just added, without touching its index.
  void place(int index, const nav_detail::snapped& at, bool keep_velocity) {
    dtCrowdAgent* ag = crowd->getEditableAgent(index);
    ag->corridor.reset(at.ref, &at.point.x);
    ag->boundary.reset();
    ag->partial = false;
    ag->topologyOptTime = 0.0f;
    ag->targetReplanTime = 0.0f;
    ag->nneis = 0;
    ag->ncorners = 0;
    std::copy(&at.point.x, &at.point.x + 3, ag->npos);
    std::fill(ag->disp, ag->disp + 3, 0.0f);
    if (!keep_velocity) {
      std::fill(ag->dvel, ag->dvel + 3, 0.0f);
      std::fill(ag->nvel, ag->nvel + 3, 0.0f);
      std::fill(ag->vel, ag->vel + 3, 0.0f);
      ag->desiredSpeed = 0.0f;
    }
    ag->state = DT_CROWDAGENT_STATE_WALKING;
    crowd->resetMoveTarget(index);
  }

  // After a rebuild every poly ref may be stale and a shorter way may exist: re-seat each agent
  // on the new polys and plan its path again.
  void resync_after_rebuild() {
    routes.clear();
    for (const int index_in_use : live) {
      const auto i = static_cast<std::size_t>(index_in_use);
      agent_rec& rec = *by_index[i];
      const int index = static_cast<int>(i);
      if (const auto at = snap(rec.filter, to_vec(crowd->getAgent(index)->npos))) {
        if (!rec.route) place(index, *at, true);
      }
      // The old route may cross what was rebuilt: plan afresh from where the agent stands.
      rec.route.reset();
      if (wants_path(rec)) request(index, rec, true);
      else leave_route(index, rec);
    }
  }

  void cap_speed_for_braking() {
    for (const int index_in_use : live) {
      const auto i = static_cast<std::size_t>(index_in_use);
      const agent_rec& rec = *by_index[i];
      if (rec.route) continue;
      dtCrowdAgent* ag = crowd->getEditableAgent(static_cast<int>(i));
      float speed = rec.params.speed;
      if (rec.params.auto_braking && ag->targetState == DT_CROWDAGENT_TARGET_VALID &&
          ag->ncorners > 0) {
        bool exact = false;
        const float d = corner_distance(*ag, exact);
        // Highest speed from which the agent can still halt at the stopping distance.
        const float room = std::max(0.0f, d - rec.params.stopping_distance);
        speed = std::min(speed, std::sqrt(2.0f * rec.params.acceleration * room));
      }
      ag->params.maxSpeed = speed;
    }
  }

  // Detour's sampled avoidance and its wide neighbour queries are two thirds of a dense
  // crowd's update, and most agents most of the time walk with the flow or through empty
  // space, where sampling changes nothing. Our own neighbour grid (agents sorted by cell)
  // finds the pairs on a collision course, with each agent's intended velocity against the
  // other's actual one; a pair found from either side counts for both, so each agent looks
  // only as far as its own size and speed carry (of two, the larger or faster finds the pair).
  void choose_steering(float dt) {
    ++updates;
    grid.clear();
    conflicts.assign(by_index.size(), 0);
    for (const int index_in_use : live) {
      const auto i = static_cast<std::size_t>(index_in_use);
      const dtCrowdAgent* ag = crowd->getAgent(static_cast<int>(i));
      const agent_rec& rec = *by_index[i];
      const push_kind kind = !rec.route ? push_kind::detour
                             : route_walks(rec, *ag) ? push_kind::route_walker
                                                     : push_kind::route_at_rest;
      grid.add({cell_key(cell_of(ag->npos[0]), cell_of(ag->npos[2])), static_cast<int>(i),
                flat(ag->npos), flat(ag->vel), ag->params.radius, kind});
    }
    grid.build();
    // A walker looks as far as twice its own radius, enough for neighbours up to its size; a
    // large one standing looks for the small walkers that would miss it.
    for (const int index : live) {
      const agent_rec& rec = *by_index[static_cast<std::size_t>(index)];
      if (rec.route) continue;
      if ((rec.params.avoidance && wants_path(rec)) || rec.params.radius > large_radius) count_conflicts(index);
    }
    for (const int index_in_use : live) {
      const auto i = static_cast<std::size_t>(index_in_use);
      agent_rec& rec = *by_index[i];
      if (rec.route) continue;
      dtCrowdAgentParams& p = crowd->getEditableAgent(static_cast<int>(i))->params;
      // A stopped or arrived agent stands still: only those walking to it steer around it.
      const bool steers = rec.params.avoidance && wants_path(rec);
      rec.avoid_hold = steers && conflicts[i] > 0 ? conflict_hold : std::max(0.0f, rec.avoid_hold - dt);
      // Separation would push an agent off a goal that others stand near, as it did when it
      // was always on: close to its goal an agent in a crowd samples instead.
      const bool crowded = steers && conflicts[i] >= crowded_conflicts && !near_goal(static_cast<int>(i), rec);
      const bool sampled = steers && !crowded && rec.avoid_hold > 0.0f;
      constexpr auto tier_flags = static_cast<unsigned char>(
          DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION | DT_CROWD_OPTIMIZE_VIS);
      p.updateFlags &= static_cast<unsigned char>(~tier_flags);
      if (sampled) p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
      if ((updates + i) % straighten_every == 0) p.updateFlags |= DT_CROWD_OPTIMIZE_VIS;
      if (crowded || rec.params.separation > 0.0f) p.updateFlags |= DT_CROWD_SEPARATION;
      p.separationWeight = crowded ? std::max(rec.params.separation, crowd_separation) : rec.params.separation;
      const float range_radius = std::max(p.radius, min_range_radius);
      p.collisionQueryRange = sampled ? std::min(range_radius * 12.0f, range_radius + sampled_range)
                                      : std::min(range_radius * near_range_radii, range_radius + near_range);
      // One standing at rest (a wreck, a unit held by stop-and-go) needs no neighbours: a
      // walker that touches it resolves the overlap from its own side, and the standing one
      // is not shoved about.
      const dtCrowdAgent* ag = crowd->getAgent(static_cast<int>(i));
      if (!wants_path(rec) && glm::dot(flat(ag->vel), flat(ag->vel)) < rest_speed * rest_speed)
        p.collisionQueryRange = 0.0f;
    }
  }

  bool near_goal(int index, const agent_rec& rec) const {
    const dtCrowdAgent* ag = crowd->getAgent(index);
    bool exact = false;
    const float d = corner_distance(*ag, exact);
    return exact && d < rec.params.stopping_distance + ag->params.radius * near_goal_radii;
  }

  // Stops at a crowd's worth: beyond that the tier is known, and the others it would have
  // found do their own scan if they steer.
  void count_conflicts(int index) {
    const dtCrowdAgent* ag = crowd->getAgent(index);
    int& mine = conflicts[static_cast<std::size_t>(index)];
    const glm::vec2 pos = flat(ag->npos), vel = flat(ag->dvel);
    const float radius = ag->params.radius;
    const float reach = 2.0f * radius + conflict_margin + 2.0f * glm::length(vel) * conflict_horizon;
    const std::int32_t z0 = cell_of(pos.y - reach), z1 = cell_of(pos.y + reach);
    for (std::int32_t x = cell_of(pos.x - reach); x <= cell_of(pos.x + reach); ++x) {
      const auto [first, last] = grid.column(x, z0, z1);
      for (const grid_entry* it = first; it != last; ++it) {
        const glm::vec2 rel = it->pos - pos;
        if (glm::dot(rel, rel) > reach * reach || it->index == index) continue;
        if (!on_collision_course(rel, it->vel - vel, radius + it->radius + conflict_margin)) continue;
        ++conflicts[static_cast<std::size_t>(it->index)];
        if (++mine >= crowded_conflicts) return;
      }
    }
  }

  bool route_walks(const agent_rec& rec, const dtCrowdAgent& ag) const {
    return wants_path(rec) || glm::dot(flat(ag.vel), flat(ag.vel)) >= rest_speed * rest_speed;
  }

  // Our own stepping of the agents on shared routes, against the grid of this update: aim a
  // little ahead along the route, keep apart from neighbours, accelerate as Detour would, then
  // push out of overlaps. Reads only the grid's copies, so the order of agents changes nothing.
  void step_routes(float dt) {
    for (const int index : live) {
      agent_rec& rec = *by_index[static_cast<std::size_t>(index)];
      if (!rec.route) continue;
      dtCrowdAgent* ag = crowd->getEditableAgent(index);
      const nav_detail::route& r = *rec.route;
      glm::vec3 pos = to_vec(ag->npos), vel = to_vec(ag->vel);
      const bool unmoved = rec.step_end_pos.x == pos.x && rec.step_end_pos.y == pos.z;
      const auto at = unmoved ? rec.step_end : nav_detail::project(r, pos, rec.segment);
      if (const std::size_t sample = r.clearance_sample(at.along); sample != rec.clearance_sample) {
        rec.clearance_sample = sample;
        rec.clearance = r.clearance_from(sample);
      }
      if (at.offset > rec.clearance - route_clearance_margin) {  // off_route, from the sample it keeps
        hand_over(index, rec);
        continue;
      }
      // Projected again from the segment it has reached, which looks further ahead; an agent still
      // on the segment it was on (most of them, most of the time) has that projection already.
      const bool same_segment = at.segment == rec.segment;
      rec.segment = at.segment;
      rec.remaining = remaining_on_route(r, pos, same_segment ? at : nav_detail::project(r, pos, rec.segment));
      if (wants_path(rec) && rec.remaining <= rec.params.stopping_distance + arrive_tolerance) rec.arrived = true;
      const bool walks = route_walks(rec, *ag);
      glm::vec2 desired{0.0f};
      if (wants_path(rec)) {
        const glm::vec3 aim = nav_detail::point_at(r, std::min(at.along + route_lookahead, r.length()), at.segment);
        float speed = rec.params.speed;
        if (rec.params.auto_braking)
          speed = std::min(speed, std::sqrt(2.0f * rec.params.acceleration *
                                            std::max(0.0f, rec.remaining - rec.params.stopping_distance)));
        const glm::vec2 to_aim = flat(aim) - flat(pos);
        if (glm::dot(to_aim, to_aim) > 1e-8f) desired = glm::normalize(to_aim) * speed;
      }
      glm::vec2 push{0.0f}, apart{0.0f};
      gather_neighbours(index, rec, walks, flat(pos), push, apart);
      if (wants_path(rec) && !(rec.remaining < rec.params.stopping_distance + rec.params.radius * near_goal_radii))
        desired += push * rec.params.speed * route_separation_weight;
      if (glm::length(desired) > rec.params.speed) desired = glm::normalize(desired) * rec.params.speed;
      glm::vec2 dv = desired - glm::vec2(vel.x, vel.z);
      const float max_dv = rec.params.acceleration * dt;
      if (glm::length(dv) > max_dv) dv = glm::normalize(dv) * max_dv;
      const glm::vec2 v{vel.x + dv.x, vel.z + dv.y};
      const glm::vec2 p = flat(pos) + v * dt + apart;
      rec.step_end = nav_detail::project(r, {p.x, pos.y, p.y}, rec.segment);
      rec.step_end_pos = p;
      const float y = rec.step_end.point.y;
      const float next[3] = {p.x, y, p.y};
      std::copy(next, next + 3, ag->npos);
      ag->vel[0] = ag->nvel[0] = ag->dvel[0] = v.x;
      ag->vel[1] = ag->nvel[1] = ag->dvel[1] = 0.0f;
      ag->vel[2] = ag->nvel[2] = ag->dvel[2] = v.y;
    }
  }

  // Separation (`push`, a unitless sum of directions weighted by nearness) and the overlap
  // displacement (`apart`) from the neighbours in the grid.
  void gather_neighbours(int index, const agent_rec& rec, bool walks, glm::vec2 pos, glm::vec2& push,
                         glm::vec2& apart) const {
    const float radius = std::max(rec.params.radius, min_agent_radius);
    const float reach = radius + large_radius + route_separation_margin;
    const std::int32_t z0 = cell_of(pos.y - reach), z1 = cell_of(pos.y + reach);
    for (std::int32_t x = cell_of(pos.x - reach); x <= cell_of(pos.x + reach); ++x) {
      const auto [first, last] = grid.column(x, z0, z1);
      for (const grid_entry* it = first; it != last; ++it) {
        if (it->index == index) continue;
        const glm::vec2 rel = pos - it->pos;
        const float d2 = glm::dot(rel, rel);
        const float touch = radius + it->radius;
        const float range = touch + route_separation_margin;
        if (d2 >= range * range) continue;
        const float d = std::sqrt(d2);
        // Coincident agents part along a fixed direction picked by index, never at random.
        const glm::vec2 away = d > 1e-4f ? rel / d : (index < it->index ? glm::vec2{1, 0} : glm::vec2{-1, 0});
        if (walks) push += away * (1.0f - d / range);
        if (d >= touch) continue;
        const float share = it->kind == push_kind::detour ? 1.0f
                            : !walks                     ? 0.0f
                            : it->kind == push_kind::route_walker ? 0.5f
                                                                  : 1.0f;
        apart += away * (touch - d) * share;
      }
    }
  }

  // Off its route (pushed aside, or coasting past the end): Detour takes the agent over.
  void hand_over(int index, agent_rec& rec) {
    if (wants_path(rec)) {
      request(index, rec, false);
    } else {
      const bool arrived = rec.arrived;
      leave_route(index, rec);
      rec.arrived = arrived;
    }
  }

  void track_arrival() {
    for (const int index_in_use : live) {
      const auto i = static_cast<std::size_t>(index_in_use);
      agent_rec& rec = *by_index[i];
      if (!wants_path(rec) || rec.route) continue;
      const int index = static_cast<int>(i);
      const dtCrowdAgent* ag = crowd->getAgent(index);
      if (ag->targetState == DT_CROWDAGENT_TARGET_FAILED) {
        rec.failed = true;
        continue;
      }
      if (ag->targetState != DT_CROWDAGENT_TARGET_VALID) continue;
      rec.planned = true;
      rec.partial = ag->partial;
      bool exact = false;
      const float d = corner_distance(*ag, exact);
      if (exact && d <= rec.params.stopping_distance + arrive_tolerance) {
        rec.arrived = true;
        crowd->resetMoveTarget(index);  // brakes at the agent's acceleration
      }
    }
  }
};

nav_crowd::nav_crowd(nav_mesh& mesh, const nav_crowd_settings& settings)
    : s_(std::make_unique<state>()) {
  assert(settings.initial_agents > 0 && settings.max_agents <= (1 << 16) && settings.max_agent_radius > 0.0f);
  s_->mesh = &mesh;
  s_->settings = settings;
  s_->settings.initial_agents = std::min(settings.initial_agents, settings.max_agents);
  s_->seen_generation = mesh.generation();
  s_->crowd = make_crowd(s_->settings.initial_agents, settings.max_agent_radius, mesh.detour());
  if (!s_->crowd) throw std::bad_alloc();
  s_->by_index.resize(static_cast<std::size_t>(s_->settings.initial_agents));
}

nav_crowd::~nav_crowd() = default;
nav_crowd::nav_crowd(nav_crowd&&) noexcept = default;
nav_crowd& nav_crowd::operator=(nav_crowd&&) noexcept = default;

std::optional<nav_agent_id> nav_crowd::add_agent(glm::vec3 position,
                                                 const nav_agent_params& params) {
  assert(params.speed >= 0.0f && params.acceleration >= 0.0f && params.height > 0.0f);
  const auto filter = s_->filter_for(params.areas);
  if (!filter) return std::nullopt;
  const auto at = s_->snap(*filter, position);
  if (!at) return std::nullopt;
  agent_rec rec;
  rec.id = nav_agent_id{s_->next_id};
  rec.params = params;
  rec.filter = *filter;
  dtCrowdAgentParams p{};
  state::fill_params(rec, p);
  if (s_->live.size() == s_->by_index.size() && !s_->grow()) return std::nullopt;
  const int index = s_->add_detour_agent(at->point, p);
  if (index < 0) return std::nullopt;
  ++s_->next_id;
  s_->index_of.resize(std::max<std::size_t>(s_->index_of.size(), rec.id.value + 1), -1);
  s_->index_of[rec.id.value] = index;
  s_->by_index[static_cast<std::size_t>(index)] = std::move(rec);
  s_->live.insert(std::lower_bound(s_->live.begin(), s_->live.end(), index), index);
  return nav_agent_id{s_->next_id - 1};
}

bool nav_crowd::remove_agent(nav_agent_id id) {
  int index = 0;
  if (!s_->find(id, &index)) return false;
  s_->crowd->removeAgent(index);
  s_->by_index[static_cast<std::size_t>(index)].reset();
  s_->live.erase(std::lower_bound(s_->live.begin(), s_->live.end(), index));
  s_->index_of[id.value] = -1;
  return true;
}

bool nav_crowd::contains(nav_agent_id id) const { return s_->find(id) != nullptr; }
std::size_t nav_crowd::agent_count() const { return s_->live.size(); }
std::size_t nav_crowd::capacity() const { return s_->by_index.size(); }

bool nav_crowd::set_destination(nav_agent_id id, glm::vec3 target) {
  int index = 0;
  agent_rec* rec = s_->find(id, &index);
  if (!rec) return false;
  const auto at = s_->snap(rec->filter, target);
  if (!at) return false;
  rec->destination = at->point;
  if (rec->stopped) {
    rec->planned = rec->arrived = rec->failed = rec->partial = false;
    return true;
  }
  return s_->request(index, *rec, true);
}

bool nav_crowd::clear_destination(nav_agent_id id) {
  int index = 0;
  agent_rec* rec = s_->find(id, &index);
  if (!rec) return false;
  rec->destination.reset();
  rec->planned = rec->arrived = rec->failed = rec->partial = false;
  s_->crowd->resetMoveTarget(index);
  return true;
}

bool nav_crowd::stop(nav_agent_id id) {
  int index = 0;
  agent_rec* rec = s_->find(id, &index);
  if (!rec) return false;
  if (!rec->stopped) {
    rec->stopped = true;
    s_->crowd->resetMoveTarget(index);
  }
  return true;
}

bool nav_crowd::resume(nav_agent_id id) {
  int index = 0;
  agent_rec* rec = s_->find(id, &index);
  if (!rec) return false;
  if (rec->stopped) {
    rec->stopped = false;
    if (s_->wants_path(*rec)) s_->request(index, *rec, true);
  }
  return true;
}

bool nav_crowd::is_stopped(nav_agent_id id) const {
  const agent_rec* rec = s_->find(id);
  return rec && rec->stopped;
}

bool nav_crowd::warp(nav_agent_id id, glm::vec3 position) {
  int index = 0;
  agent_rec* rec = s_->find(id, &index);
  if (!rec) return false;
  const auto at = s_->snap(rec->filter, position);
  if (!at) return false;
  // Detour has no warp, and remove + add may hand out another index; edit the agent in place.
  // A warped agent may stand anywhere, so Detour walks it from there.
  s_->leave_route(index, *rec);
  s_->place(index, *at, false);
  rec->arrived = false;
  if (s_->wants_path(*rec)) s_->request(index, *rec, false);
  return true;
}

bool nav_crowd::set_params(nav_agent_id id, const nav_agent_params& params) {
  int index = 0;
  agent_rec* rec = s_->find(id, &index);
  if (!rec) return false;
  assert(params.speed >= 0.0f && params.acceleration >= 0.0f && params.height > 0.0f);
  const auto filter = s_->filter_for(params.areas);
  if (!filter) return false;
  const bool new_filter = *filter != rec->filter;
  rec->params = params;
  rec->filter = *filter;
  s_->apply_params(index, *rec);
  // A route is shared by agents of one filter; an agent switched to others is Detour's.
  const bool leaves = rec->route && (new_filter || !params.shared_route);
  if ((new_filter || leaves) && s_->wants_path(*rec)) s_->request(index, *rec, false);
  else if (leaves) s_->leave_route(index, *rec);
  return true;
}

bool nav_crowd::set_speed(nav_agent_id id, float speed) {
  assert(speed >= 0.0f);
  auto p = params(id);
  if (!p) return false;
  p->speed = speed;
  return set_params(id, *p);
}

bool nav_crowd::set_radius(nav_agent_id id, float radius) {
  assert(radius >= 0.0f);
  auto p = params(id);
  if (!p) return false;
  p->radius = radius;
  return set_params(id, *p);
}

std::optional<nav_agent_params> nav_crowd::params(nav_agent_id id) const {
  const agent_rec* rec = s_->find(id);
  if (!rec) return std::nullopt;
  return rec->params;
}

std::optional<nav_crowd::motion_state> nav_crowd::motion(nav_agent_id id) const {
  int index = 0;
  if (!s_->find(id, &index)) return std::nullopt;
  const dtCrowdAgent* ag = s_->crowd->getAgent(index);
  return motion_state{to_vec(ag->npos), to_vec(ag->vel)};
}

std::optional<glm::vec3> nav_crowd::position(nav_agent_id id) const {
  int index = 0;
  if (!s_->find(id, &index)) return std::nullopt;
  return to_vec(s_->crowd->getAgent(index)->npos);
}

std::optional<glm::vec3> nav_crowd::velocity(nav_agent_id id) const {
  int index = 0;
  if (!s_->find(id, &index)) return std::nullopt;
  return to_vec(s_->crowd->getAgent(index)->vel);
}

std::optional<glm::vec3> nav_crowd::destination(nav_agent_id id) const {
  const agent_rec* rec = s_->find(id);
  if (!rec) return std::nullopt;
  return rec->destination;
}

std::optional<float> nav_crowd::remaining_distance(nav_agent_id id) const {
  int index = 0;
  const agent_rec* rec = s_->find(id, &index);
  if (!rec || !rec->destination || !rec->planned || rec->failed) return std::nullopt;
  if (rec->route) return rec->remaining;
  const dtCrowdAgent* ag = s_->crowd->getAgent(index);
  const dtPathCorridor& c = ag->corridor;
  if (c.getPathCount() == 0) return std::nullopt;
  const auto pts = nav_detail::straight_path(s_->query(), to_vec(ag->npos), to_vec(c.getTarget()),
                                             c.getPath(), c.getPathCount());
  if (pts.empty()) return std::nullopt;
  float d = 0.0f;
  for (std::size_t i = 1; i < pts.size(); ++i) d += glm::distance(pts[i - 1], pts[i]);
  return d;
}

nav_path_status nav_crowd::path_status(nav_agent_id id) const {
  int index = 0;
  const agent_rec* rec = s_->find(id, &index);
  if (!rec || !rec->destination) return nav_path_status::none;
  if (rec->failed) return nav_path_status::failed;
  if (rec->arrived) return nav_path_status::arrived;
  if (!rec->planned || target_in_progress(s_->crowd->getAgent(index)->targetState)) {
    return nav_path_status::pending;
  }
  return nav_path_status::moving;
}

bool nav_crowd::on_shared_route(nav_agent_id id) const {
  const agent_rec* rec = s_->find(id);
  return rec && rec->route;
}

bool nav_crowd::path_partial(nav_agent_id id) const {
  const agent_rec* rec = s_->find(id);
  return rec && rec->partial;
}

void nav_crowd::update(float dt) {
  assert(dt >= 0.0f);
  if (s_->mesh->generation() != s_->seen_generation) {
    s_->seen_generation = s_->mesh->generation();
    s_->resync_after_rebuild();
  }
  s_->cap_speed_for_braking();
  s_->choose_steering(dt);
  s_->step_routes(dt);
  s_->crowd->update(dt, nullptr);
  s_->track_arrival();
}

}  // namespace engine
