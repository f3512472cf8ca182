#pragma once
// A fresh folder under /tmp for one test, removed with everything in it afterwards.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace separ_test {

struct temp_dir {
  std::filesystem::path path;
  explicit temp_dir(const std::string& tag = "test") {
    std::string tmpl = "/tmp/separ-" + tag + "-XXXXXX";
    path = mkdtemp(tmpl.data());
  }
  ~temp_dir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
};

}  // namespace separ_test
