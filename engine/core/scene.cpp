#include "engine/core/scene.hpp"

#include "engine/core/world.hpp"

namespace engine {

void scene_manager::set_builder(int index, std::string name, builder b) {
  builders_[index] = {std::move(name), std::move(b)};
}

const std::string& scene_manager::current_name() const {
  static const std::string none;
  auto it = builders_.find(current_);
  return it == builders_.end() ? none : it->second.name;
}

void scene_manager::load(int index) {
  auto l = load_async(index);
  l->immediate_ = true;  // no loading frames: switch at the end of this one
}

std::shared_ptr<scene_load> scene_manager::load_async(int index) {
  if (!has_scene(index)) {
    world_.log().error("no scene has build index " + std::to_string(index));
    auto failed = std::shared_ptr<scene_load>(new scene_load(index));
    failed->done_ = true;
    return failed;
  }
  // A newer request replaces one that has not activated yet, as the last caller expects.
  pending_ = std::shared_ptr<scene_load>(new scene_load(index));
  return pending_;
}

void scene_manager::end_of_frame() {
  if (!pending_) return;
  auto l = pending_;
  // The builders run in one step at activation; the frames before it let a loading screen
  // show its progress.
  constexpr int loading_frames = 3;
  ++l->frames_;
  l->progress_ = std::min(0.9f, 0.9f * float(l->frames_) / loading_frames);
  if (!l->immediate_ && (l->frames_ < loading_frames || !l->allow_activation)) return;
  pending_.reset();
  activate(l->index_);
  l->progress_ = 1.0f;
  l->done_ = true;
}

void scene_manager::activate(int index) {
  world_.unload_scene_objects();
  current_ = index;
  const auto& e = builders_.at(index);
  world_.events().emit("scene", {{"index", index}, {"name", e.name}, {"loaded", false}});
  world_.guarded("scene builder", [&] { e.build(world_); });
  world_.events().emit("scene", {{"index", index}, {"name", e.name}, {"loaded", true}});
}

}  // namespace engine
