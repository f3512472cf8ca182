/*
 * Joins the world's components to the renderer. Components put entries into a retained scene when
 * enabled and take them out when disabled; each frame on_render() copies their transforms over,
 * advances time and camera shake, lets fillers add entries that depend on the camera, then draws,
 * runs the overlays, takes a requested screenshot and swaps. on_input() turns window events into
 * world calls and passes them to the listeners. After construction renderer_ and window_ are
 * either both set or both null, which is why on_render() tests just the first before using both.
 */
#include "engine/render/render_system.hpp"

#include <algorithm>

#include "engine/core/user_dirs.hpp"
#include "engine/render/image.hpp"

namespace engine {

// The shake's seed is drawn from the world's random source before the headless check, so a run
// with a window and one without take the same number of values from it here.
render_system::render_system(world& w, const render_options& o)
    : world_(w), size_(o.width, o.height), quality_(o.quality), shake_(uint32_t(w.random().next_u64())) {
  if (o.headless) return;
  window_options wo;
  wo.title = o.title;
  wo.width = o.width;
  wo.height = o.height;
  wo.hidden = o.hidden;
  window_ = window::open(wo, error_);
  if (!window_) return;
  // Stays empty when caching is off, which renderer::create() takes as no cache at all.
  std::filesystem::path programs;
  if (o.cache_programs) programs = o.program_cache.empty() ? user_data_dir() / "gl-programs" : o.program_cache;
  renderer_ = renderer::create(error_, o.quality, programs);
  if (!renderer_) {
    // Without a renderer the window goes too, so that has_window() and on_input() see a headless
    // system and not half of one.
    window_.reset();
    return;
  }
  renderer_->set_dynamic_resolution(o.dynamic_resolution && !o.hidden);
  size_ = window_->drawable_size();
}

render_system::~render_system() {
  // The scene's meshes and textures belong to the renderer, which needs its context to free
  // them: renderer first, window after.
  renderer_.reset();
  window_.reset();
}

mesh_handle render_system::register_mesh(const std::string& name, const mesh_data& mesh) {
  // A name already taken returns its handle before anything is uploaded, so the new mesh data is
  // ignored and no second GPU copy is made.
  if (auto it = meshes_.find(name); it != meshes_.end()) return it->second;
  mesh_handle h = renderer_ ? renderer_->upload_mesh(mesh) : mesh_handle{next_fake_mesh_++};
  meshes_.emplace(name, h);
  return h;
}

mesh_handle render_system::find_mesh(std::string_view name) const {
  auto it = meshes_.find(name);
  return it == meshes_.end() ? mesh_handle{} : it->second;
}

texture_handle render_system::create_texture(int width, int height, int channels, const std::uint8_t* pixels,
                                             texture_filter filter) {
  if (renderer_) return renderer_->create_texture(width, height, channels, pixels, filter);
  return texture_handle{next_fake_texture_++};
}

camera* render_system::main_camera() const {
  camera* first = nullptr;
  for (auto& r : cameras_) {
    camera* c = r.get();
    if (!c || !c->is_active_and_enabled()) continue;
    // Returns at the first active camera marked main, while an unmarked one is only remembered.
    // With A unmarked, B main and C main, all active, the answer is B; if B and C are disabled it
    // is A.
    if (c->main) return c;
    if (!first) first = c;
  }
  return first;
}

std::optional<camera_params> render_system::main_camera_params() const {
  camera* c = main_camera();
  if (!c) return std::nullopt;
  return c->params(size_);
}

void render_system::set_quality(int level) {
  quality_ = std::clamp(level, 0, 5);
  if (renderer_) renderer_->set_quality(quality_);
}

void render_system::set_post_effects(bool on) {
  if (renderer_) renderer_->set_post_effects(on);
}

int render_system::listen(std::function<void(const input_event&)> fn) {
  listeners_.emplace_back(next_listener_, std::move(fn));
  return next_listener_++;
}

void render_system::unlisten(int id) {
  std::erase_if(listeners_, [id](auto& l) { return l.first == id; });
}

int render_system::add_scene_filler(std::function<void(render_scene&, const camera_params&)> fn) {
  fillers_.emplace_back(next_filler_, std::move(fn));
  return next_filler_++;
}

void render_system::remove_scene_filler(int id) {
  std::erase_if(fillers_, [id](auto& f) { return f.first == id; });
}

void render_system::request_screenshot(const std::string& path) { screenshot_path_ = path; }

void render_system::enlist(render_component& c) {
  // A component stays listed until it is gone, so enabled again it is listed already.
  if (c.listed_in_ == this) return;
  c.listed_in_ = this;
  components_.push_back(c.handle<render_component>());
}

void render_system::on_input() {
  if (!window_) return;
  for (const input_event& e : window_->poll_events()) {
    if (e.type == input_event::kind::quit) world_.request_quit();
    if (e.type == input_event::kind::background) world_.application_pause(true);
    if (e.type == input_event::kind::foreground) world_.application_pause(false);
    if (e.type == input_event::kind::resize) size_ = window_->drawable_size();
    // Iterates over a copy because a listener may call listen() or unlisten() while it runs, which
    // would change the vector under the loop. One removed during an event can therefore still get
    // that event.
    auto listeners = listeners_;
    for (auto& [id, fn] : listeners) world_.guarded("input listener", [&] { fn(e); });
  }
}

void render_system::prune(bool components) {
  if (components) {
    std::erase_if(components_, [](const ref<render_component>& r) { return !r; });
    // Sets when on_render() prunes next without a renderer: at twice this size plus 64. If 100
    // components were left, the next prune waits until the list holds 264, which keeps its cost
    // small per added component.
    pruned_size_ = components_.size();
  }
  std::erase_if(cameras_, [](const ref<camera>& r) { return !r; });
}

void render_system::sync() {
  prune();
  // Lights are gathered afresh each frame, in component order, so the renderer's first few
  // are always the same ones.
  scene_.point_lights.clear();
  for (auto& r : components_) {
    // Not checked for null, since prune() has just dropped the handles whose components are gone.
    render_component* c = r.get();
    if (c->is_active_and_enabled()) c->sync(scene_);
  }
}

void render_system::on_render() {
  float dt = float(world_.clock().delta());
  if (renderer_) {
    sync();
    scene_.update(dt, renderer_->quality().particle_scale);
  } else {
    // Nothing will draw this scene: its entries still come and go with their components, but
    // copying every transform and simulating every particle each frame is work no one sees.
    // Nor does anything walk the components, so the gone ones are dropped only as the list
    // grows.
    prune(components_.size() >= 2 * pruned_size_ + 64);
    scene_.env.time += dt;
  }
  shake_.update(dt);
  if (renderer_) size_ = window_->drawable_size();
  // With no active camera the default camera_params are used, so shake, fillers and drawing still
  // run.
  const camera_params cam = shake_.apply(main_camera_params().value_or(camera_params{}));
  for (auto& [id, fn] : fillers_) world_.guarded("scene filler", [&] { fn(scene_, cam); });
  if (!renderer_) {
    if (!screenshot_path_.empty()) {
      world_.events().emit("screenshot", {{"path", screenshot_path_}, {"ok", false}, {"why", "no window"}});
      screenshot_path_.clear();
    }
    return;
  }
  renderer_->render(scene_, cam, size_);
  for (auto& o : overlays_) world_.guarded("overlay", [&] { o(*renderer_, size_); });
  if (!screenshot_path_.empty()) {
    // Has to come after the overlays, to include them, and before the swap, after which the back
    // buffer's contents are undefined.
    image shot = renderer_->capture();
    bool ok = save_png(screenshot_path_, shot);
    world_.events().emit("screenshot", {{"path", screenshot_path_}, {"ok", ok}});
    if (!ok) world_.log().error("could not write screenshot " + screenshot_path_);
    screenshot_path_.clear();
  }
  window_->swap();
}

void render_system::on_scene_unload() {
  // Scene entries go with their components; meshes stay registered for the next scene.
}

void render_component::on_start() {
  if (!system_) return;
  // on_enable() has already added an entry; it is removed first so that the component never holds
  // two and the old slot is not lost.
  remove_from(system_->scene());
  add_to(system_->scene());
}

void render_component::on_enable() {
  system_ = owner_world().find_system<render_system>();
  if (!system_) return;
  add_to(system_->scene());
  system_->enlist(*this);
}

void render_component::on_disable() {
  // Only the scene entry goes. The component stays in the system's list, where sync() skips it
  // until it is enabled again.
  if (system_) remove_from(system_->scene());
}

render_item mesh_renderer::initial() { return render_item{mesh, materials, owner().world_matrix(), visible}; }
void mesh_renderer::sync(render_scene& s) {
  if (auto* item = entry(s)) {
    item->mesh = mesh;
    item->materials = materials;
    item->transform = owner().world_matrix();
    item->visible = visible;
  }
}

particle_system particle_emitter::initial() {
  particle_system ps(settings, seed);
  ps.set_transform(owner().world_matrix());
  if (play_on_start) ps.play();
  return ps;
}
void particle_emitter::play() {
  if (auto* p = entry()) p->play();
}
void particle_emitter::stop(bool clear) {
  if (auto* p = entry()) p->stop(clear);
}
void particle_emitter::burst(int count) {
  if (auto* p = entry()) p->burst(count);
}
void particle_emitter::sync(render_scene& s) {
  if (auto* p = entry(s)) p->set_transform(owner().world_matrix());
}

void line_view::sync(render_scene& s) {
  if (auto* l = entry(s)) {
    *l = line;
    // The copy above overwrote the transform as well, so it is set again here for lines whose
    // points are relative to the object.
    if (!l->world_space) l->transform = owner().world_matrix();
  }
}

void bar_view::sync(render_scene& s) {
  if (auto* b = entry(s)) {
    *b = look;
    b->anchor = owner().position() + offset;
  }
}

void decal_view::sync(render_scene& s) {
  if (auto* d = entry(s)) {
    *d = look;
    d->centre = owner().position();
  }
}

void light::sync(render_scene& s) {
  // Works on a copy so that the component's own look keeps the position it was given.
  point_light l = look;
  l.position = owner().position();
  s.point_lights.push_back(l);
}

camera_params camera::params(glm::ivec2 screen) const {
  camera_params p;
  p.position = owner().position();
  // Objects look along +Z; the camera looks down its local -Z, so turn it half about its up.
  p.rotation = owner().rotation() * glm::angleAxis(glm::pi<float>(), glm::vec3(0, 1, 0));
  p.fov_y_degrees = fov_y_degrees;
  p.near_plane = near_plane;
  p.far_plane = far_plane;
  // A window of height zero would divide by zero, so it falls back to 16:9. A 1280 by 720 screen
  // gives about 1.78.
  p.aspect = screen.y > 0 ? float(screen.x) / float(screen.y) : 16.f / 9.f;
  return p;
}

void camera::on_enable() {
  if (auto* s = owner_world().find_system<render_system>()) {
    auto h = handle<camera>();
    // Cameras are not taken off the list when disabled, so enabling one again must not add it
    // twice.
    if (std::find(s->cameras_.begin(), s->cameras_.end(), h) == s->cameras_.end()) s->cameras_.push_back(h);
  }
}

}  // namespace engine
