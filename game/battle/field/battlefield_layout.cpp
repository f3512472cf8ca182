/*
 * Reads the battlefield JSON into a battlefield_layout and gathers errors instead of stopping at
 * the first. parse_battlefield_layout passes the text through parse_document to
 * read_battlefield_layout, which takes the grounds, the music and then the fixed points and
 * volumes. The reader helpers append to one shared error list and return a usable value even on
 * failure, so a caller must check the errors before relying on the layout. Two further functions
 * locate the content folder and load a file from it.
 */
#include "game/battle/field/battlefield_layout.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace game {

using json_read::object_reader;

namespace {

// Holds the caller's error list by reference, so it must not outlive that list.
struct reader {
  std::vector<field_error>& errors;

  // The fallback is loaded first and field writes over it, which is how the layout's own camera
  // and sun defaults survive an absent member.
  glm::vec3 point(const object_reader& r, std::string_view name, glm::vec3 fallback = {}) const {
    vec3 v{fallback.x, fallback.y, fallback.z};
    r.field(name, v);
    return {v.x, v.y, v.z};
  }

  // Reading goes on with a zero point after the error, so one pass can report several missing
  // members.
  glm::vec3 required_point(const object_reader& r, std::string_view name) const {
    if (!r.member(name)) r.error(name, "missing");
    return point(r, name);
  }

  // A value that is not an object leaves the default box of size 1, while an object without "size"
  // yields size 0; both come with an error.
  layout_box box(const nlohmann::json& j, const std::string& path) const {
    layout_box b;
    object_reader r(j, path, errors);
    if (!r.ok()) return b;
    b.center = required_point(r, "center");
    b.size = required_point(r, "size");
    return b;
  }

  // Passes the member's full path on, so errors inside the box name where it sits in the document.
  layout_box box(const object_reader& r, std::string_view name) const {
    const auto* m = r.member(name);
    if (!m) {
      r.error(name, "missing");
      return {};
    }
    return box(*m, r.path_of(name));
  }

  std::vector<glm::vec3> points(const object_reader& r, std::string_view name) const {
    std::vector<glm::vec3> out;
    const auto* m = r.member(name);
    if (!m || !m->is_array()) {
      r.error(name, "expected an array of points");
      return out;
    }
    for (const auto& p : *m) {
      if (!p.is_array() || p.size() != 3 || !p[0].is_number() || !p[1].is_number() ||
          !p[2].is_number()) {
        // One bad point discards the whole list. Skipping just that point would shift the later
        // ones, and spawn and target points are matched by index.
        r.error(name, "expected an array of three numbers");
        return {};
      }
      out.push_back({p[0].get<float>(), p[1].get<float>(), p[2].get<float>()});
    }
    return out;
  }

  std::vector<layout_area> areas(const object_reader& r) const {
    std::vector<layout_area> out;
    // "nav" is optional: a ground without it has no walkable areas and gives no error.
    const auto* m = r.member("nav");
    if (!m) return out;
    return json_read::read_array<layout_area>(
        *m, r.path_of("nav"), errors, [this](const object_reader& a, layout_area& area) {
          a.field("area", area.area);
          // The corners are 3D but the rectangle is flat: min [-10, 2, -5] and max [10, 9, 5] give
          // x from -10 to 10 and z from -5 to 5 at height 2. The height of max is ignored.
          glm::vec3 lo = point(a, "min"), hi = point(a, "max");
          area.min = {lo.x, lo.z};
          area.max = {hi.x, hi.z};
          area.y = lo.y;
          // A missing "area" stays empty and is reported here too.
          if (area.area != "ground" && area.area != "water") a.error("area", "not ground or water");
        });
  }
};

void read_layout_member(const reader& rd, const object_reader& l, battlefield_layout& out) {
  out.spawn_points = rd.points(l, "spawn_points");
  out.target_points = rd.points(l, "target_points");
  out.commander_points = rd.points(l, "commander_points");
  out.border = rd.box(l, "border");
  out.end_volume = rd.box(l, "end_volume");
  out.end_volume_retreat = rd.box(l, "end_volume_retreat");
  // Blockers are optional; an absent member or one that is not an array leaves none, without an
  // error.
  if (const auto* b = l.member("blockers"); b && b->is_array())
    for (size_t i = 0; i < b->size(); ++i)
      out.blockers.push_back(rd.box((*b)[i], json_read::index_path(l.path_of("blockers"), i)));
  out.flare_start = rd.required_point(l, "flare_start");
  out.flare_end = rd.required_point(l, "flare_end");
  out.flare_end_volume = rd.box(l, "flare_end_volume");
  out.missile_spawn = rd.required_point(l, "pos_missile_spawn");
  out.f14_start = rd.required_point(l, "pos_start_f14");
  out.f14_end = rd.required_point(l, "pos_end_f14");
  out.camera_position = rd.point(l, "camera_position", out.camera_position);
  out.camera_look_at = rd.point(l, "camera_look_at", out.camera_look_at);
  out.sun_direction = rd.point(l, "sun_direction", out.sun_direction);
  out.weather_center = rd.point(l, "weather_center", out.weather_center);
  l.field("nav_cell_size", out.nav_cell_size);
  l.field("maxenemycount", out.maxenemycount);
  // The repeat rule of the spawn-point draw looks at four points, and the reversed modes
  // index the target points with a spawn-point draw.
  if (out.spawn_points.size() < 4) l.error("spawn_points", "fewer than four");
  // A list dropped for one bad point is empty by now, so this error can follow from an earlier
  // one. Both lists must have been read before the check.
  if (out.target_points.size() != out.spawn_points.size())
    l.error("target_points", "not as many as the spawn points");
}

}  // namespace

battlefield_layout read_battlefield_layout(const nlohmann::json& doc,
                                           std::vector<field_error>& errors) {
  battlefield_layout out;
  reader rd{errors};
  object_reader top(doc, "", errors);
  if (!top.ok()) return out;
  if (const auto* g = top.member("grounds"))
    out.grounds = json_read::read_array<layout_ground>(
        *g, "grounds", errors, [&rd](const object_reader& r, layout_ground& ground) {
          r.field("name", ground.name);
          r.field("sea", ground.sea);
          r.field("weather", ground.weather);
          r.field("colour", ground.colour);
          ground.areas = rd.areas(r);
        });
  if (const auto* m = top.member("music"); m && m->is_array())
    for (const auto& t : *m)
      if (t.is_object() && t.contains("name") && t["name"].is_string())
        out.music.push_back(t["name"].get<std::string>());
  // Of the three top-level members only this one is required. Without it the result still carries
  // the grounds and music read above, with everything else at its defaults.
  const auto* l = top.member("layout");
  if (!l) {
    top.error("layout", "missing");
    return out;
  }
  object_reader lr(*l, "layout", errors);
  if (lr.ok()) read_layout_member(rd, lr, out);
  return out;
}

parse_result<battlefield_layout> parse_battlefield_layout(std::string_view text) {
  return parse_document<battlefield_layout>(text, read_battlefield_layout);
}

std::filesystem::path content_dir() {
  // The test of the first character makes an empty variable count as unset; otherwise the path
  // would be empty.
  if (const char* env = std::getenv("SEPAR_CONTENT_DIR"); env && *env) return env;
  return SEPAR_DEFAULT_CONTENT_DIR;
}

// Binary mode keeps the bytes as they are, with no newline translation. An empty file gives an
// empty string, and only a file that cannot be opened gives nullopt.
std::optional<std::string> read_content_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace game
