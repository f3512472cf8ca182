#pragma once
// An environment variable changed for one test and put back as it was afterwards (TZ re-read
// too, so a test that set the zone leaves none behind).
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

namespace separ_test {

class scoped_env {
public:
  explicit scoped_env(const char* name) : name_(name) {
    if (const char* v = getenv(name)) old_ = v;
  }
  ~scoped_env() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
    tzset();
  }
  scoped_env(const scoped_env&) = delete;
  scoped_env& operator=(const scoped_env&) = delete;
  void set(const std::string& value) { setenv(name_, value.c_str(), 1); }
  void unset() { unsetenv(name_); }

private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace separ_test
