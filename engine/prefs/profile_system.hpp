#pragma once
// The preference store as an engine service of the world: game code reaches the profile through
// it, and each flush shows in the event log.
#include <filesystem>
#include <memory>

#include "engine/core/world.hpp"
#include "engine/prefs/pref_store.hpp"

namespace engine {

class profile_system : public system {
public:
  profile_system(world& w, const std::filesystem::path& path) : world_(w), store_(path) {}

  pref_store& store() { return store_; }
  // Flushes and logs the outcome; false when the write failed (the values stay pending).
  bool flush() {
    size_t n = store_.pending_count();
    bool ok = store_.flush();
    world_.events().emit("flush", {{"values", n}, {"ok", ok}});
    if (!ok) world_.log().error("the profile could not be written to " + store_.path().string());
    return ok;
  }

private:
  world& world_;
  pref_store store_;
};

}  // namespace engine
