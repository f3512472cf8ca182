#pragma once
// Forward renderer for a render_scene. Needs a current GL context (see window) for its
// whole life; every GL object it makes is freed with it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/render/camera.hpp"
#include "engine/render/image.hpp"
#include "engine/render/mesh_data.hpp"
#include "engine/render/quality.hpp"
#include "engine/render/render_scene.hpp"
#include "engine/render/texture_handle.hpp"

namespace engine {

// The look of the final pass; used when post effects are on.
struct post_settings {
  float exposure = 1.0f;
  float contrast = 1.08f;
  float saturation = 1.15f;
  glm::vec3 tint{1.03f, 1.0f, 0.96f};
  float vignette = 0.35f;
  float bloom_threshold = 0.9f;
  float bloom_strength = 0.7f;
};

struct frame_stats {
  int draw_calls = 0;
  int instances = 0;
  int culled = 0;  // items wholly outside the view, not drawn
  int particles = 0;
  glm::ivec2 scene_size{0};  // after the resolution scale
  float dynamic_scale = 1.0f;  // of the quality's size, when the dynamic resolution is on
};

enum class texture_filter { smooth, pixelated };

class renderer {
 public:
  // Nullptr with the reason in `error` (a shader that does not compile, missing GL). With a
  // folder, linked programs are kept there for the next start (see program_cache).
  static std::unique_ptr<renderer> create(std::string& error, int quality_level = 3,
                                          const std::filesystem::path& program_cache_folder = {});
  // How many of the programs of create() came from the cache rather than the compiler.
  int programs_from_cache() const { return programs_from_cache_; }
  ~renderer();
  renderer(const renderer&) = delete;
  renderer& operator=(const renderer&) = delete;

  mesh_handle upload_mesh(const mesh_data& mesh);
  void destroy_mesh(mesh_handle mesh);
  std::size_t submesh_count(mesh_handle mesh) const;

  // channels 1 (coverage or grey, read as white with that alpha) or 4 (RGBA); rows top first.
  texture_handle create_texture(int width, int height, int channels, const std::uint8_t* pixels,
                                texture_filter filter = texture_filter::smooth, bool repeat = false);
  // Replaces a rectangle (glyph atlases grow while the game runs). False for a bad handle.
  bool update_texture(texture_handle texture, int x, int y, int width, int height, const std::uint8_t* pixels);
  void destroy_texture(texture_handle texture);

  void set_quality(int level);
  const quality_settings& quality() const { return quality_; }
  // Off by default, so a picture does not depend on the host's speed: when on, the scene is
  // drawn smaller (down to half the quality's size, without multisampling) while frames take
  // longer than 1/60 s, and grows back when they are quick.
  void set_dynamic_resolution(bool on);
  bool dynamic_resolution() const { return dynamic_; }
  // The player's switch; post effects also need a quality level that has them.
  void set_post_effects(bool on) { post_enabled_ = on; }
  bool post_effects() const { return post_enabled_ && quality_.post_effects; }
  post_settings& post() { return post_; }

  // Draws the scene into the default framebuffer of `target_size` pixels. The camera's
  // aspect is taken from the target, whatever it holds.
  void render(const render_scene& scene, const camera_params& camera, glm::ivec2 target_size);
  // The frame just rendered, top row first (call before swapping buffers).
  image capture() const;
  const frame_stats& stats() const { return stats_; }

 private:
  renderer() = default;
  struct impl;
  std::unique_ptr<impl> impl_;
  quality_settings quality_ = quality_level(3);
  post_settings post_;
  bool post_enabled_ = true;
  bool dynamic_ = false;
  int programs_from_cache_ = 0;
  resolution_governor governor_;
  std::chrono::steady_clock::time_point last_frame_{};
  frame_stats stats_;
};

}  // namespace engine
