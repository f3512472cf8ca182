#pragma once
// Where things stand on the battlefield (content/battlefield.json, member "layout", and the
// walkable rectangles of each ground). One layout serves every ground: the lanes, the border
// and the fixed strike and torpedo lines are the same on land and at sea.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "game/data/json_read.hpp"

namespace game {

struct layout_box {
  glm::vec3 center{0.f};
  glm::vec3 size{1.f};
};

// A walkable rectangle of a ground, flat at y.
struct layout_area {
  std::string area;  // "ground" or "water"
  glm::vec2 min{0.f};
  glm::vec2 max{0.f};
  float y = 0.f;
};

struct layout_ground {
  std::string name;
  bool sea = false;
  std::string weather;
  std::string colour;  // "#rrggbb"
  std::vector<layout_area> areas;
};

struct battlefield_layout {
  std::vector<layout_ground> grounds;  // indexed by nm_ground
  std::vector<std::string> music;      // indexed by nm_track_snd
  std::vector<glm::vec3> spawn_points;
  std::vector<glm::vec3> target_points;
  layout_box border;
  layout_box end_volume;
  layout_box end_volume_retreat;
  std::vector<glm::vec3> commander_points;
  std::vector<layout_box> blockers;
  glm::vec3 flare_start{0.f};
  glm::vec3 flare_end{0.f};
  layout_box flare_end_volume;
  glm::vec3 missile_spawn{0.f};
  glm::vec3 f14_start{0.f};
  glm::vec3 f14_end{0.f};
  glm::vec3 camera_position{0.f, 60.f, -80.f};
  glm::vec3 camera_look_at{0.f};
  glm::vec3 sun_direction{-0.4f, -1.f, -0.3f};
  glm::vec3 weather_center{0.f, 30.f, 0.f};
  float nav_cell_size = 0.5f;
  int maxenemycount = 5;
};

parse_result<battlefield_layout> parse_battlefield_layout(std::string_view text);
battlefield_layout read_battlefield_layout(const nlohmann::json& doc,
                                           std::vector<field_error>& errors);

// The content folder: $SEPAR_CONTENT_DIR when set, else the source tree's content/.
std::filesystem::path content_dir();
// A whole content file as text; nothing when it cannot be read.
std::optional<std::string> read_content_file(const std::filesystem::path& p);

}  // namespace game
