#pragma once
// A real profile store in a fresh temporary folder per test.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "engine/prefs/pref_store.hpp"

namespace game::test {

inline std::filesystem::path fresh_dir(const std::string& tag) {
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() /
             ("separ-data-" + tag + "-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  return dir;
}

class store_test : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fresh_dir("store");
    prefs_ = std::make_unique<engine::pref_store>(dir_ / "profile.db");
  }
  void TearDown() override {
    prefs_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Closes the store without flushing and opens the file again: what survives is what a
  // crash at this point would leave.
  engine::pref_store& reopen() {
    prefs_.reset();
    prefs_ = std::make_unique<engine::pref_store>(dir_ / "profile.db");
    return *prefs_;
  }
  engine::pref_store& prefs() { return *prefs_; }

  std::filesystem::path dir_;
  std::unique_ptr<engine::pref_store> prefs_;
};

}  // namespace game::test
