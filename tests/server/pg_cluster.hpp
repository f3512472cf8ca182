#pragma once
// A throwaway PostgreSQL cluster for the storage tests. initdb runs once per machine into a
// template folder (guarded by a file lock, since CTest runs tests in parallel processes);
// each test process copies the template and starts its own server on a private unix socket,
// so tests never share data and nothing listens on TCP.
#include <memory>
#include <optional>
#include <string>

namespace separ::test {

class pg_cluster {
 public:
  // Nothing when the PostgreSQL binaries are not installed (the caller skips); a start that
  // fails with the binaries present is a failure, reported in `problem`.
  static std::unique_ptr<pg_cluster> start(std::string& problem);
  ~pg_cluster();
  pg_cluster(const pg_cluster&) = delete;
  pg_cluster& operator=(const pg_cluster&) = delete;

  // A postgresql:// address of a fresh, empty database.
  std::string fresh_database(std::string& problem);

 private:
  pg_cluster() = default;
  std::string dir_;
  int port_ = 0;
  int databases_ = 0;
};

bool postgresql_installed();

}  // namespace separ::test
