#pragma once
// Scenes by build index (0 start-up, 1 menu, 2 battle), each built by a builder function.
// Loading is asynchronous: the progress value stays at most 0.9 until the new scene activates,
// which happens at the end of a frame; objects kept across scenes are carried over.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/core/task.hpp"

namespace engine {

class world;

class scene_load : public wait_source {
public:
  int index() const { return index_; }
  float progress() const { return progress_; }
  bool done() const { return done_; }
  bool ready() const override { return done_; }
  // While false, the load holds at 0.9 and the old scene stays.
  bool allow_activation = true;

private:
  friend class scene_manager;
  explicit scene_load(int index) : index_(index) {}
  int index_;
  float progress_ = 0;
  bool done_ = false;
  int frames_ = 0;
  bool immediate_ = false;
};

class scene_manager {
public:
  using builder = std::function<void(world&)>;
  static constexpr int start_up = 0, menu = 1, battle = 2;

  explicit scene_manager(world& w) : world_(w) {}

  void set_builder(int index, std::string name, builder b);
  bool has_scene(int index) const { return builders_.count(index) != 0; }
  int current() const { return current_; }
  const std::string& current_name() const;

  // Replaces the scene at the end of this frame.
  void load(int index);
  std::shared_ptr<scene_load> load_async(int index);

  // Runs at the end of every frame: advances loads and switches when one is due.
  void end_of_frame();

private:
  void activate(int index);

  world& world_;
  struct entry {
    std::string name;
    builder build;
  };
  std::map<int, entry> builders_;
  int current_ = -1;
  std::shared_ptr<scene_load> pending_;
};

}  // namespace engine
