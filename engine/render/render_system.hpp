#pragma once
// The renderer in the world: components describe what is drawn, the render system copies their
// objects' transforms into the retained render scene once a frame and, when there is a window,
// draws it, swaps, and hands the window's input to whoever listens (the UI event system).
//
// Without a window (headless runs, tests) everything but the drawing still happens, so the
// scene can be inspected and the same scene code runs both ways.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/mesh_data.hpp"
#include "engine/render/render_scene.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/window.hpp"

namespace engine {

struct render_options {
  bool headless = true;  // no window at all
  bool hidden = false;   // a window that is never shown (screenshots with no display)
  int width = 1280;
  int height = 720;
  int quality = 3;
  // In a window someone watches, the scene's resolution follows the frame time (see
  // renderer::set_dynamic_resolution); a hidden window keeps the quality's size.
  bool dynamic_resolution = true;
  std::string title = "Separ";
  // Where linked shader programs are kept between runs: empty for the user's data folder.
  std::filesystem::path program_cache;
  bool cache_programs = true;
};

class camera;

class render_system : public system {
public:
  render_system(world& w, const render_options& options);
  ~render_system() override;

  // False (with the reason) when a window was asked for and could not be had.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  bool has_window() const { return window_ != nullptr; }
  window* native_window() { return window_.get(); }
  renderer* gl() { return renderer_.get(); }

  render_scene& scene() { return scene_; }
  glm::ivec2 screen_size() const { return size_; }

  // Meshes by name: registering a name twice keeps the first. Handles work with or without a
  // renderer (headless runs number them on their own).
  mesh_handle register_mesh(const std::string& name, const mesh_data& mesh);
  mesh_handle find_mesh(std::string_view name) const;
  texture_handle create_texture(int width, int height, int channels, const std::uint8_t* pixels,
                                texture_filter filter = texture_filter::smooth);

  // The camera drawn from: the first active camera component marked main, else the first.
  camera* main_camera() const;
  std::optional<camera_params> main_camera_params() const;

  void set_quality(int level);
  int quality() const { return quality_; }
  void set_post_effects(bool on);
  camera_shake& shake() { return shake_; }

  // Input from the window, in arrival order, given to every listener.
  int listen(std::function<void(const input_event&)> fn);
  void unlisten(int id);

  // Saves the next drawn frame as PNG. The outcome goes to the event log ("screenshot").
  void request_screenshot(const std::string& path);

  // Extra drawing between the scene and the swap (the UI canvas draws itself here).
  void add_overlay(std::function<void(renderer&, glm::ivec2)> fn) { overlays_.push_back(std::move(fn)); }
  // Called every frame after the components were copied into the scene and before it is
  // drawn, with the camera it is drawn from (also without a window): the place for scene
  // entries that depend on the camera, such as world-space UI. Returns an id for remove.
  int add_scene_filler(std::function<void(render_scene&, const camera_params&)> fn);
  void remove_scene_filler(int id);

  void on_input() override;
  void on_render() override;
  void on_scene_unload() override;

  // The components' side.
  void enlist(class render_component& c);

private:
  // Drops handles to cameras and (unless told not to) components that are gone.
  void prune(bool components = true);
  void sync();
  world& world_;
  std::string error_;
  std::unique_ptr<window> window_;
  std::unique_ptr<renderer> renderer_;
  render_scene scene_;
  glm::ivec2 size_;
  int quality_;
  camera_shake shake_;
  std::map<std::string, mesh_handle, std::less<>> meshes_;
  uint32_t next_fake_mesh_ = 1;
  uint32_t next_fake_texture_ = 1;
  std::vector<ref<render_component>> components_;  // each once, in the order first enabled
  size_t pruned_size_ = 0;                         // components_ after the last prune
  std::vector<ref<camera>> cameras_;
  std::vector<std::pair<int, std::function<void(const input_event&)>>> listeners_;
  int next_listener_ = 1;
  std::vector<std::function<void(renderer&, glm::ivec2)>> overlays_;
  std::vector<std::pair<int, std::function<void(render_scene&, const camera_params&)>>> fillers_;
  int next_filler_ = 1;
  std::string screenshot_path_;

  friend class camera;
};

// Something that puts one entry into the render scene and keeps it at its object.
class render_component : public component {
public:
  // The entry is made when the component is enabled, and made again at its start, so that the
  // fields set right after add<T>() on a live object are the ones drawn.
  void on_start() override;
  void on_enable() override;
  void on_disable() override;
  // Copies the object's transform into the scene entry; called by the render system.
  virtual void sync(render_scene& scene) = 0;

protected:
  virtual void add_to(render_scene& scene) = 0;
  virtual void remove_from(render_scene& scene) = 0;
  render_system* system_ = nullptr;

private:
  friend class render_system;
  render_system* listed_in_ = nullptr;  // the system whose list holds it
};

// A component that owns one entry of one of the render scene's lists.
template <class T, slot_list<T> render_scene::*List>
class scene_entry : public render_component {
protected:
  // What the entry holds when the component is switched on.
  virtual T initial() = 0;
  void add_to(render_scene& s) override { slot_ = (s.*List).add(initial()); }
  void remove_from(render_scene& s) override {
    (s.*List).remove(slot_);
    slot_ = {};
  }
  T* entry(render_scene& s) { return (s.*List).get(slot_); }
  T* entry() { return system_ ? entry(system_->scene()) : nullptr; }

private:
  slot_handle slot_;
};

// A mesh with one material per submesh. `materials` is this object's own copy: changing one
// (an emission blinking on) changes only this object.
class mesh_renderer : public scene_entry<render_item, &render_scene::items> {
public:
  mesh_handle mesh;
  std::vector<material> materials;
  bool visible = true;
  void sync(render_scene& scene) override;

protected:
  render_item initial() override;
};

class particle_emitter : public scene_entry<particle_system, &render_scene::particles> {
public:
  particle_settings settings;
  bool play_on_start = true;
  uint64_t seed = 1;

  void play();
  void stop(bool clear = false);
  void burst(int count);
  particle_system* system_state() { return entry(); }
  void sync(render_scene& scene) override;

protected:
  particle_system initial() override;
};

class line_view : public scene_entry<line_renderer, &render_scene::lines> {
public:
  line_renderer line;
  void sync(render_scene& scene) override;

protected:
  line_renderer initial() override { return line; }
};

// A bar above its object that faces the camera (health bars).
class bar_view : public scene_entry<bar, &render_scene::bars> {
public:
  bar look;
  glm::vec3 offset{0.f, 2.f, 0.f};
  void sync(render_scene& scene) override;

protected:
  bar initial() override { return look; }
};

class decal_view : public scene_entry<decal, &render_scene::decals> {
public:
  decal look;
  void sync(render_scene& scene) override;

protected:
  decal initial() override { return look; }
};

// Lights are few; the system gathers them each frame at their objects.
class light : public render_component {
public:
  point_light look;
  void sync(render_scene& scene) override;

protected:
  void add_to(render_scene&) override {}
  void remove_from(render_scene&) override {}
};

class camera : public component {
public:
  float fov_y_degrees = 60.f;
  float near_plane = 0.3f;
  float far_plane = 1000.f;
  bool main = true;

  // The object's forward (+Z) is where the camera looks.
  camera_params params(glm::ivec2 screen) const;
  void on_enable() override;
};

}  // namespace engine
