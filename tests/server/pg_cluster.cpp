/*
 * Runs a private PostgreSQL 15 server for tests by shelling out to its own tools. Starting one
 * takes a per-user template data folder, built on first need under a file lock, copies it into a
 * new temporary folder and launches the server there. Databases are then created on it one by one,
 * and the destructor stops the server and deletes the folder. An empty dir_ tells the destructor
 * to leave everything alone.
 */
#include "tests/server/pg_cluster.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace separ::test {
namespace {

const std::string bin = "/usr/lib/postgresql/15/bin/";

// PostgreSQL refuses to run as root: run its tools as the postgres user then.
std::string as_pg(const std::string& cmd) {
  if (geteuid() != 0) return cmd;
  return "runuser -u postgres -- " + cmd;
}

bool run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

std::string template_dir() { return "/tmp/separ-pg15-template-" + std::to_string(geteuid()); }

bool ensure_template(std::string& problem) {
  const std::string tpl = template_dir();
  const std::string lock_path = tpl + ".lock";
  const int fd = open(lock_path.c_str(), O_CREAT | O_RDWR, 0644);
  if (fd < 0) {
    problem = "cannot open " + lock_path;
    return false;
  }
  // The existence check has to follow the lock: a second process waits here, then finds the
  // finished template instead of building it again.
  flock(fd, LOCK_EX);
  bool ok = std::filesystem::exists(tpl + "/PG_VERSION");
  if (!ok) {
    std::error_code ec;
    std::filesystem::remove_all(tpl, ec);
    // initdb works in a side folder that is renamed only on success, so PG_VERSION under the
    // template path marks a complete cluster.
    const std::string work = tpl + ".new";
    std::filesystem::remove_all(work, ec);
    std::filesystem::create_directories(work, ec);
    if (geteuid() == 0) run("chown postgres:postgres " + work);
    ok = run(as_pg(bin + "initdb -D " + work + " -A trust -U postgres -E UTF8 --locale=C --no-sync"));
    if (ok) std::filesystem::rename(work, tpl, ec);
    ok = ok && !ec;
    if (!ok) problem = "initdb failed";
  }
  flock(fd, LOCK_UN);
  close(fd);
  return ok;
}

}  // namespace

bool postgresql_installed() {
  return std::filesystem::exists(bin + "initdb") && std::filesystem::exists(bin + "pg_ctl");
}

std::unique_ptr<pg_cluster> pg_cluster::start(std::string& problem) {
  // problem stays untouched here, which lets a caller tell a missing install from a failed start.
  if (!postgresql_installed()) return nullptr;
  if (!ensure_template(problem)) return nullptr;
  std::string pattern = "/tmp/separ-pg-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    problem = "mkdtemp failed";
    return nullptr;
  }
  std::unique_ptr<pg_cluster> c(new pg_cluster());
  // From here on an early return also deletes the folder, through the destructor.
  c->dir_ = pattern;
  // The socket lives in the private folder, so any number names a free one.
  c->port_ = 20000 + static_cast<int>(getpid() % 40000);
  const std::string data = c->dir_ + "/data";
  if (!run("cp -a " + template_dir() + " " + data) ||
      (geteuid() == 0 && !run("chown -R postgres:postgres " + c->dir_))) {
    problem = "cannot copy the template cluster";
    return nullptr;
  }
  const std::string opts = "-k " + c->dir_ + " -c listen_addresses='' -p " + std::to_string(c->port_) +
                           " -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
  if (!run(as_pg(bin + "pg_ctl -D " + data + " -l " + c->dir_ + "/log -w -o \"" + opts + "\" start"))) {
    problem = "pg_ctl start failed; see " + c->dir_ + "/log";
    c->dir_.clear();  // keep the folder for the log
    return nullptr;
  }
  return c;
}

pg_cluster::~pg_cluster() {
  if (dir_.empty()) return;
  run(as_pg(bin + "pg_ctl -D " + dir_ + "/data -m immediate -w stop"));
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string pg_cluster::fresh_database(std::string& problem) {
  // Counted up before use, so the first is t1; a failed createdb uses up its number.
  const std::string name = "t" + std::to_string(++databases_);
  if (!run(as_pg(bin + "createdb -h " + dir_ + " -p " + std::to_string(port_) + " -U postgres " + name))) {
    problem = "createdb failed";
    return {};
  }
  return "postgresql://postgres@/" + name + "?host=" + dir_ + "&port=" + std::to_string(port_);
}

}  // namespace separ::test
